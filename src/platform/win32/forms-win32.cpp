// The form as a native window: a fixed dialog frame with static texts, push
// buttons and list boxes as child windows, made when the form is shown.
#include "forms-win32.h"

#include <memory>

namespace platform {

namespace {

constexpr char kWindowClass[] = "UpdForm";
constexpr UINT kActivated = WM_APP + 1;
constexpr int kFirstButtonId = 100;
HWND shownForm = nullptr;

HFONT MakeFont(const TFont& font) {
  return ::CreateFontA(font.Height, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, font.Name.c_str());
}

// A static text is as large as its caption in its own font.
void FitToCaption(HWND label, const std::string& caption) {
  HDC dc = ::GetDC(label);
  HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(label, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(label, dc);
  ::SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TRect PlaceInParent(HWND control) {
  RECT r;
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void AddLine(HWND list, const std::string& line) {
  ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void FillList(HWND list, const TStringList& lines) {
  for (const std::string& line : lines) AddLine(list, line);
}

}  // namespace

struct TForm::Native {
  HWND window = nullptr;
  HWND focus = nullptr;  // the control that has the focus while the form is inactive
  std::vector<HFONT> fonts;
  std::vector<std::unique_ptr<Peer>> peers;

  ~Native() {
    if (window) ::DestroyWindow(window);
    for (HFONT font : fonts) ::DeleteObject(font);
  }

  HWND AddChild(const char* className, const std::string& text, DWORD style, DWORD exStyle,
                const TRect& bounds, int id, HFONT font, Peer** peer) {
    HWND child = ::CreateWindowExA(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                                   bounds.Left, bounds.Top, bounds.Width, bounds.Height, window,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                   ::GetModuleHandleA(nullptr), nullptr);
    ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    peers.push_back(std::make_unique<Peer>(Peer{child}));
    *peer = peers.back().get();
    return child;
  }

  static void RegisterClassOnce() {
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
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      ::SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<TForm*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!form) return ::DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
      case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
          HWND focus = ::GetFocus();
          if (focus && ::IsChild(window, focus)) form->native_->focus = focus;
          return 0;
        }
        // The default button has the focus first. The handler runs from
        // the queue, once the window is up and painted.
        ::SetFocus(form->native_->focus ? form->native_->focus
                                        : ::GetNextDlgTabItem(window, nullptr, FALSE));
        ::PostMessageA(window, kActivated, 0, 0);
        return 0;
      case kActivated:
        RunHandler(form->OnActivate);
        return 0;
      case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
          // Enter reaches the default button as IDOK; Escape (IDCANCEL)
          // names no button and does nothing.
          const int id = LOWORD(wParam);
          for (size_t i = 0; i < form->buttons_.size(); ++i)
            if (id == (form->buttons_[i]->default_ ? IDOK : kFirstButtonId + static_cast<int>(i)))
              RunHandler(form->buttons_[i]->OnClick);
        }
        return 0;
      case WM_CLOSE:
        form->Close();
        return 0;
      case WM_NCDESTROY:
        form->Close();
        form->native_->window = nullptr;
        if (shownForm == window) shownForm = nullptr;
        break;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
  }
};

TLabel::TLabel(TForm& owner, TRect bounds, std::string caption, TFont font)
    : bounds_(bounds), caption_(std::move(caption)), font_(std::move(font)) {
  owner.Add(*this);
}
void TLabel::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  if (!peer_) return;
  ::SetWindowTextA(peer_->window, caption_.c_str());
  FitToCaption(peer_->window, caption_);
}
TRect TLabel::BoundsRect() const {
  return peer_ ? PlaceInParent(peer_->window) : bounds_;
}

TButton::TButton(TForm& owner, TRect bounds, std::string caption, bool isDefault)
    : bounds_(bounds), caption_(std::move(caption)), default_(isDefault) {
  owner.Add(*this);
}
TRect TButton::BoundsRect() const {
  return peer_ ? PlaceInParent(peer_->window) : bounds_;
}

TListBox::TListBox(TForm& owner, TRect bounds, int itemHeight)
    : bounds_(bounds), itemHeight_(itemHeight) {
  owner.Add(*this);
}
void TListBox::Add(std::string_view line) {
  items_.push_back(line);
  if (peer_) AddLine(peer_->window, std::string(line));
}
void TListBox::Assign(const TStringList& lines) {
  items_ = lines;
  if (!peer_) return;
  ::SendMessageA(peer_->window, LB_RESETCONTENT, 0, 0);
  FillList(peer_->window, items_);
}
int TListBox::TopIndex() const {
  return peer_ ? static_cast<int>(::SendMessageA(peer_->window, LB_GETTOPINDEX, 0, 0)) : 0;
}
TRect TListBox::BoundsRect() const {
  return peer_ ? PlaceInParent(peer_->window) : bounds_;
}

TForm::TForm(std::string caption, TRect client, TFont font)
    : caption_(std::move(caption)), client_(client), font_(std::move(font)) {}
TForm::~TForm() {
  delete native_;
}

TRect TForm::ClientRect() const {
  if (!native_ || !native_->window) return client_;
  RECT r;
  ::GetClientRect(native_->window, &r);
  POINT origin{0, 0};
  ::ClientToScreen(native_->window, &origin);
  return {origin.x, origin.y, r.right, r.bottom};
}
bool TForm::Visible() const {
  return native_ && native_->window && ::IsWindowVisible(native_->window);
}
void TForm::Close() {
  closeRequested_ = true;
}

// A fixed dialog frame with a close box only, its client area as stored,
// centred on the desktop; the controls in tab order: labels, buttons, lists.
void TForm::Show() {
  RunHandler(OnShow);
  if (native_) {
    ::ShowWindow(native_->window, SW_SHOWNORMAL);
    return;
  }
  Native::RegisterClassOnce();
  native_ = new Native;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD exStyle =
      WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;
  RECT frame{0, 0, client_.Width, client_.Height};
  ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  native_->window = ::CreateWindowExA(exStyle, kWindowClass, caption_.c_str(), style,
                                      (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                      (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                                      nullptr, nullptr, ::GetModuleHandleA(nullptr), this);
  if (!native_->window) return;
  shownForm = native_->window;
  HMENU menu = ::GetSystemMenu(native_->window, FALSE);
  for (UINT command : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
    ::DeleteMenu(menu, command, MF_BYCOMMAND);

  native_->fonts.push_back(MakeFont(font_));
  HFONT formFont = native_->fonts.front();
  for (TLabel* label : labels_) {
    native_->fonts.push_back(MakeFont(label->font_));
    HWND window = native_->AddChild("STATIC", label->caption_, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0,
                                    label->bounds_, 0, native_->fonts.back(), &label->peer_);
    FitToCaption(window, label->caption_);
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    TButton* button = buttons_[i];
    const int id = button->default_ ? IDOK : kFirstButtonId + static_cast<int>(i);
    native_->AddChild("BUTTON", button->caption_,
                      WS_TABSTOP | (button->default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0,
                      button->bounds_, id, formFont, &button->peer_);
  }
  for (TListBox* list : lists_) {
    HWND window = native_->AddChild("LISTBOX", "",
                                    WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                                    WS_EX_CLIENTEDGE, list->bounds_, 0, formFont, &list->peer_);
    ::SendMessageA(window, LB_SETITEMHEIGHT, 0, list->itemHeight_);
    FillList(window, list->items_);
  }
  ::ShowWindow(native_->window, SW_SHOWNORMAL);
  ::UpdateWindow(native_->window);
}

HWND ShownFormWindow() {
  return shownForm;
}

}  // namespace platform
