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
#define UPD_WINDOW_MODULE_ABI 2

typedef struct UpdWindow UpdWindow;  // the dialog's window, with its parts

typedef struct {
  int left, top, width, height;
} UpdRect;

typedef struct {
  int height;  // negative: character height in pixels
  int bold;
} UpdFont;

/// The dialog as laid out; strings are copied by dialog_create.
typedef struct {
  const char* caption;
  int width, height;  // of the client area
  UpdFont font;       // of the button and the list
  const char* status;
  UpdRect status_bounds;
  UpdFont status_font;
  const char* button;
  UpdRect button_bounds;
  UpdRect list_bounds;
  int line_height;
} UpdDialogLayout;

/// The parts whose place can be asked for.
enum { UPD_PART_CLIENT, UPD_PART_STATUS, UPD_PART_BUTTON, UPD_PART_LIST };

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

  /// The dialog, not yet shown; on_close runs when its close box is used,
  /// on_button when its button is pressed.
  UpdWindow* (*dialog_create)(const UpdDialogLayout* layout, UpdCallback on_close,
                              UpdCallback on_button, void* context);
  void (*dialog_destroy)(UpdWindow* window);
  /// Shows it centred on the desktop, offering only moving and closing.
  void (*dialog_show)(UpdWindow* window);
  void (*dialog_hide)(UpdWindow* window);
  int (*dialog_visible)(UpdWindow* window);
  /// Whether it has been painted since it was shown.
  int (*dialog_painted)(UpdWindow* window);
  /// Whether it was activated (got the focus from outside) since the last call.
  int (*dialog_take_activation)(UpdWindow* window);
  /// Where a part is; for the client, left and top: its place on the screen.
  UpdRect (*dialog_rect)(UpdWindow* window, int part);

  /// The status text, which takes the size of its text, its corner fixed.
  void (*set_status)(UpdWindow* window, const char* text);
  void (*add_line)(UpdWindow* window, const char* line);
  void (*clear_lines)(UpdWindow* window);
  /// Index of the first line in view.
  int (*top_index)(UpdWindow* window);
} UpdWindowApi;

typedef const UpdWindowApi* (*UpdWindowEntry)(void);
}
