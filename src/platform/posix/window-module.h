#pragma once
// The boundary between upd and its window module, the one piece that needs
// the window toolkit (FLTK on X11) and so is loaded only when a window is
// wanted: a silent run never maps it. Plain C across it, because upd carries
// its own C++ runtime and the module another: no C++ object, exception or
// allocation passes, only ints, C strings, opaque handles and C callbacks.

extern "C" {

/// The module's file name, in its directory (window-module-path.cpp).
#define UPD_WINDOW_MODULE_FILE "upd-window.so"
/// The name of its entry point, a UpdWindowEntry.
#define UPD_WINDOW_MODULE_ENTRY "upd_window_module"
/// Raised whenever the table below changes.
#define UPD_WINDOW_MODULE_ABI 1

typedef struct UpdWindow UpdWindow;  // a form's window; it owns its widgets
typedef struct UpdWidget UpdWidget;  // a control inside a window

typedef struct {
  int left, top, width, height;
} UpdRect;

typedef struct {
  int height;  // negative: character height in pixels
  int bold;
} UpdFont;

/// A call back into upd with the context given along; it always returns.
typedef void (*UpdCallback)(void* context);

/// Every function of the module. None throws; strings are copied before
/// they return.
typedef struct {
  int abi;  // UPD_WINDOW_MODULE_ABI

  /// Connects to the named X display once; 0 when it cannot.
  int (*open_display)(const char* name);
  /// Handles events: for up to seconds, or until one came when negative.
  void (*wait)(double seconds);
  /// Handles every event that is waiting, then returns.
  void (*check)(void);
  /// The modal failure box: stop icon, text and OK button, under title.
  void (*show_error)(const char* title, const char* text);

  /// A fixed-size window; on_close runs when its close box is used.
  UpdWindow* (*window_create)(const char* caption, int width, int height, UpdCallback on_close,
                              void* context);
  void (*window_destroy)(UpdWindow* window);
  /// Shows it centred on the desktop, offering only moving and closing.
  void (*window_show)(UpdWindow* window);
  void (*window_hide)(UpdWindow* window);
  int (*window_visible)(UpdWindow* window);
  /// Whether it has been painted since it was shown.
  int (*window_painted)(UpdWindow* window);
  /// Whether it was activated (got the focus from outside) since the last call.
  int (*window_take_activation)(UpdWindow* window);
  /// Client area; left and top: its place on the screen.
  UpdRect (*window_rect)(UpdWindow* window);

  /// A static text sized to its text, left and top fixed.
  UpdWidget* (*label_create)(UpdWindow* window, UpdRect bounds, UpdFont font, const char* text);
  void (*label_set_text)(UpdWidget* label, const char* text);
  /// A push button; the default one is pressed by Enter.
  UpdWidget* (*button_create)(UpdWindow* window, UpdRect bounds, const char* caption, UpdFont font,
                              int is_default, UpdCallback on_click, void* context);
  /// A list of text lines in rows of item_height pixels.
  UpdWidget* (*list_create)(UpdWindow* window, UpdRect bounds, int item_height, UpdFont font);
  void (*list_add)(UpdWidget* list, const char* line);
  void (*list_clear)(UpdWidget* list);
  /// Index of the first line in view.
  int (*list_top_index)(UpdWidget* list);
  UpdRect (*widget_rect)(UpdWidget* widget);
} UpdWindowApi;

typedef const UpdWindowApi* (*UpdWindowEntry)(void);
}
