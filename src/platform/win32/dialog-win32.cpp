// The dialog as a native window: a fixed dialog frame with the status text,
// the button and the list box as child windows, made when it is first shown.
#include "dialog-win32.h"

namespace platform {

namespace {

constexpr char kWindowClass[] = "UpdForm";
constexpr UINT kActivated = WM_APP + 1;
// Set by Show and cleared when the window is destroyed, not when it is merely hidden: whoever
// needs it on screen must ask IsWindowVisible as well.
HWND shownDialog = nullptr;

HFONT MakeFont(const TFont& font) {
  return ::CreateFontA(font.Height, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, font.Name.c_str());
}

// A static text is as large as its caption in its own font.
void FitToCaption(HWND label, const std::string& caption) {
  HDC dc = ::GetDC(label);
  // A fresh device context holds the system's default font, so the label's own is selected for
  // measuring. WM_SETFONT must have reached the label before this.
  HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(label, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(label, dc);
  ::SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The rectangle comes in screen coordinates and is mapped as two points, its corners. With the
// parent's client area at (100, 200), a control from (110, 220) to (185, 245) gives left 10, top
// 20, width 75, height 25.
TRect PlaceInParent(HWND control) {
  RECT r;
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void AddLine(HWND list, const std::string& line) {
  ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

// Only adds: the list must be empty before, so SetLines resets it first and Show fills one just
// made.
void FillList(HWND list, const TStringList& lines) {
  for (const std::string& line : lines) AddLine(list, line);
}

}  // namespace

// The window side of a Dialog. It can outlive its window, or never get one, so callers test both
// native_ and window before they touch a control.
struct Dialog::Native {
  HWND window = nullptr;
  HWND status = nullptr;
  HWND button = nullptr;
  HWND list = nullptr;
  HWND focus = nullptr;  // the part that has the focus while the dialog is inactive
  HFONT font = nullptr;
  HFONT statusFont = nullptr;

  // DestroyWindow takes the child windows along and sends WM_NCDESTROY before it returns, which
  // clears window through the Dialog. The fonts go last, since the controls use them until then.
  ~Native() {
    if (window) ::DestroyWindow(window);
    for (HFONT made : {font, statusFont})
      if (made) ::DeleteObject(made);
  }

  // For a child window the menu argument carries the control's number, which comes back in the low
  // word of WM_COMMAND. The bounds count from the parent's client area.
  HWND AddChild(const char* className, const std::string& text, DWORD style, DWORD exStyle,
                const TRect& bounds, int id, HFONT childFont) const {
    HWND child = ::CreateWindowExA(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                                   bounds.Left, bounds.Top, bounds.Width, bounds.Height, window,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                   ::GetModuleHandleA(nullptr), nullptr);
    ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(childFont), FALSE);
    return child;
  }

  static void RegisterClassOnce() {
    // The static makes one registration serve every dialog of the process. Its result is not
    // needed: without the class, CreateWindowExA fails and Show stops there.
    static const bool registered = [] {
      WNDCLASSA windowClass{};
      windowClass.lpfnWndProc = &Native::WindowProc;
      windowClass.hInstance = ::GetModuleHandleA(nullptr);
      windowClass.hIcon = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
      windowClass.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
      windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      windowClass.lpszClassName = kWindowClass;
      return ::RegisterClassA(&windowClass) != 0;
    }();
    (void)registered;
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Ties the window to its Dialog, the last argument of CreateWindowExA. Messages that come
    // earlier find no pointer and get the default treatment; this one also goes on to
    // DefWindowProcA, whose answer lets the creation continue.
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      ::SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* dialog = reinterpret_cast<Dialog*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!dialog) return ::DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
      case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
          HWND focus = ::GetFocus();
          // A focus outside the dialog's own controls is not noted, so the last one remembered
          // stays.
          if (focus && ::IsChild(window, focus)) dialog->native_->focus = focus;
          return 0;
        }
        // The default button has the focus first. The handler runs from
        // the queue, once the window is up and painted.
        ::SetFocus(dialog->native_->focus ? dialog->native_->focus
                                          : ::GetNextDlgTabItem(window, nullptr, FALSE));
        ::PostMessageA(window, kActivated, 0, 0);
        // Not passed on: DefWindowProcA would move the focus from the control to the frame window.
        return 0;
      case kActivated:
        // Posted at each activation, so coming back from another program's window brings
        // OnActivate up again, not only the first showing.
        RunHandler(dialog->OnActivate);
        return 0;
      case WM_COMMAND:
        // Enter reaches the default button as IDOK; Escape (IDCANCEL)
        // names no button and does nothing.
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK) RunHandler(dialog->OnButton);
        return 0;
      case WM_CLOSE:
        // The default for WM_CLOSE destroys the window. Here it stays, and the loop in
        // Application::Run tests CloseRequested between messages and then hides it.
        dialog->Close();
        return 0;
      case WM_NCDESTROY:
        dialog->Close();
        // This is the last message the window gets. With both pointers cleared, the Dialog's
        // methods fall back to their stored values and ShownDialogWindow hands out no dead handle.
        dialog->native_->window = nullptr;
        if (shownDialog == window) shownDialog = nullptr;
        break;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
  }
};

// status_ reads the member, since the parameter has been moved from by then; layout_ must
// therefore stay declared before status_.
Dialog::Dialog(DialogLayout layout) : layout_(std::move(layout)), status_(layout_.status) {}

Dialog::~Dialog() {
  // Destroying the window still calls into this Dialog through WindowProc, so it has to happen
  // here, while the members are alive.
  delete native_;
}

void Dialog::SetStatus(std::string text) {
  // Kept even without a window: Show creates the label from status_.
  status_ = std::move(text);
  if (!native_ || !native_->window) return;
  ::SetWindowTextA(native_->status, status_.c_str());
  FitToCaption(native_->status, status_);
}

void Dialog::AppendLine(std::string_view line) {
  // lines_ is the full record and the list box a copy of it, so lines added before the first Show
  // are not lost.
  lines_.push_back(line);
  if (native_ && native_->window) AddLine(native_->list, std::string(line));
}

void Dialog::SetLines(const TStringList& lines) {
  lines_ = lines;
  if (!native_ || !native_->window) return;
  ::SendMessageA(native_->list, LB_RESETCONTENT, 0, 0);
  FillList(native_->list, lines_);
}

int Dialog::TopIndex() const {
  return native_ && native_->window
             ? static_cast<int>(::SendMessageA(native_->list, LB_GETTOPINDEX, 0, 0))
             : 0;
}

TRect Dialog::ClientRect() const {
  if (!native_ || !native_->window) return layout_.client;
  RECT r;
  ::GetClientRect(native_->window, &r);
  POINT origin{0, 0};
  ::ClientToScreen(native_->window, &origin);
  // Position on the screen, then size: a client rectangle starts at 0, 0, so right and bottom are
  // its width and height. The other rectangles are relative to this area.
  return {origin.x, origin.y, r.right, r.bottom};
}
TRect Dialog::StatusRect() const {
  // Once there is a window this is the size fitted to the caption, not the one in the layout.
  return native_ && native_->window ? PlaceInParent(native_->status) : layout_.statusBounds;
}
TRect Dialog::ButtonRect() const {
  return native_ && native_->window ? PlaceInParent(native_->button) : layout_.buttonBounds;
}
TRect Dialog::ListRect() const {
  return native_ && native_->window ? PlaceInParent(native_->list) : layout_.listBounds;
}

bool Dialog::Visible() const {
  return native_ && native_->window && ::IsWindowVisible(native_->window);
}

// A fixed dialog frame with a close box only, its client area as laid out,
// centred on the desktop; the parts in tab order: status, button, list.
void Dialog::Show() {
  // Runs at every Show and ahead of the window's creation, so a status or lines set by the handler
  // are in place when the controls are made.
  RunHandler(OnShow);
  if (native_) {
    // A window that was destroyed or could not be made is not made again.
    if (native_->window) ::ShowWindow(native_->window, SW_SHOWNORMAL);
    return;
  }
  Native::RegisterClassOnce();
  // Assigned before CreateWindowExA, because WindowProc already uses native_ for messages sent
  // during that call.
  native_ = new Native;
  // Without WS_VISIBLE the window stays hidden until ShowWindow below, so the first activation
  // finds the controls it gives the focus to.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD exStyle =
      WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;
  // Grows the client size by the frame: a 400 by 300 area that becomes (-3, -26) to (403, 303)
  // needs a window of 406 by 329.
  RECT frame{0, 0, layout_.client.Width, layout_.client.Height};
  ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  native_->window = ::CreateWindowExA(exStyle, kWindowClass, layout_.caption.c_str(), style,
                                      (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                      (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                                      nullptr, nullptr, ::GetModuleHandleA(nullptr), this);
  // native_ stays with a null window: the setters go on storing, and Application::Run sees no
  // shown window and runs the handler without a message loop.
  if (!native_->window) return;
  shownDialog = native_->window;
  HMENU menu = ::GetSystemMenu(native_->window, FALSE);
  // Moving and closing are what remains in the system menu.
  for (UINT command : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
    ::DeleteMenu(menu, command, MF_BYCOMMAND);

  native_->font = MakeFont(layout_.font);
  native_->statusFont = MakeFont(layout_.statusFont);
  native_->status = native_->AddChild("STATIC", status_, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0,
                                      layout_.statusBounds, 0, native_->statusFont);
  // The laid out bounds only give the label's position; its size follows the text from here on.
  FitToCaption(native_->status, status_);
  native_->button = native_->AddChild("BUTTON", layout_.button, WS_TABSTOP | BS_DEFPUSHBUTTON, 0,
                                      layout_.buttonBounds, IDOK, native_->font);
  native_->list =
      native_->AddChild("LISTBOX", "", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                        WS_EX_CLIENTEDGE, layout_.listBounds, 0, native_->font);
  ::SendMessageA(native_->list, LB_SETITEMHEIGHT, 0, layout_.lineHeight);
  FillList(native_->list, lines_);
  ::ShowWindow(native_->window, SW_SHOWNORMAL);
  ::UpdateWindow(native_->window);
}

HWND ShownDialogWindow() {
  return shownDialog;
}

}  // namespace platform
