// Forms over the window module: each control keeps its state, and once the
// form is shown also hands it to its widget and reads its place back from
// it. What the module calls back lands in the trampolines here, which never
// let an exception out.
#include "platform/common/forms-handler.h"
#include "platform/forms.h"
#include "platform/posix/forms-native.h"
#include "platform/posix/window-loader.h"

namespace platform {

// The control's widget in the module: the peer pointer is the handle.
struct Peer;

namespace {

UpdWidget* Widget(Peer* peer) {
  return reinterpret_cast<UpdWidget*>(peer);
}
Peer* PeerOf(UpdWidget* widget) {
  return reinterpret_cast<Peer*>(widget);
}

TRect RectOf(const UpdRect& r) {
  return {r.left, r.top, r.width, r.height};
}
UpdRect RectOf(const TRect& r) {
  return {r.Left, r.Top, r.Width, r.Height};
}
UpdFont FontOf(const TFont& font) {
  return {font.Height, font.Bold ? 1 : 0};
}
TRect WidgetBounds(Peer* peer) {
  return RectOf(WindowModule().widget_rect(Widget(peer)));
}

void ClickButton(void* button) noexcept {
  RunHandler(static_cast<TButton*>(button)->OnClick);
}
void CloseForm(void* form) noexcept {
  static_cast<TForm*>(form)->Close();
}

}  // namespace

TLabel::TLabel(TForm& owner, TRect bounds, std::string caption, TFont font)
    : bounds_(bounds), caption_(std::move(caption)), font_(std::move(font)) {
  owner.Add(*this);
}
void TLabel::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  if (peer_) WindowModule().label_set_text(Widget(peer_), caption_.c_str());
}
TRect TLabel::BoundsRect() const {
  return peer_ ? WidgetBounds(peer_) : bounds_;
}

TButton::TButton(TForm& owner, TRect bounds, std::string caption, bool isDefault)
    : bounds_(bounds), caption_(std::move(caption)), default_(isDefault) {
  owner.Add(*this);
}
TRect TButton::BoundsRect() const {
  return peer_ ? WidgetBounds(peer_) : bounds_;
}

TListBox::TListBox(TForm& owner, TRect bounds, int itemHeight)
    : bounds_(bounds), itemHeight_(itemHeight) {
  owner.Add(*this);
}
void TListBox::Add(std::string_view line) {
  if (peer_) WindowModule().list_add(Widget(peer_), std::string(line).c_str());
  items_.push_back(line);
}
void TListBox::Assign(const TStringList& lines) {
  items_ = lines;
  if (!peer_) return;
  const UpdWindowApi& module = WindowModule();
  module.list_clear(Widget(peer_));
  for (const std::string& line : items_) module.list_add(Widget(peer_), line.c_str());
}
int TListBox::TopIndex() const {
  return peer_ ? WindowModule().list_top_index(Widget(peer_)) : 0;
}
TRect TListBox::BoundsRect() const {
  return peer_ ? WidgetBounds(peer_) : bounds_;
}

TForm::TForm(std::string caption, TRect client, TFont font)
    : caption_(std::move(caption)), client_(client), font_(std::move(font)) {}
TForm::~TForm() {
  if (!native_) return;
  WindowModule().window_destroy(native_->window);  // the window takes its widgets with it
  delete native_;
}
TRect TForm::ClientRect() const {
  return native_ ? RectOf(WindowModule().window_rect(native_->window)) : client_;
}
bool TForm::Visible() const {
  return native_ && WindowModule().window_visible(native_->window);
}
void TForm::Close() {
  closeRequested_ = true;
}

// The widgets are made on the first Show, from the controls' state; the tab
// order is that of the widgets: the buttons come before the lists.
void TForm::Show() {
  RunHandler(OnShow);
  const UpdWindowApi& module = WindowModule();
  if (!native_) {
    native_ = new Native{
        module.window_create(caption_.c_str(), client_.Width, client_.Height, CloseForm, this)};
    UpdWindow* window = native_->window;
    const UpdFont font = FontOf(font_);
    for (TLabel* label : labels_)
      label->peer_ = PeerOf(module.label_create(window, RectOf(label->bounds_),
                                                FontOf(label->font_), label->caption_.c_str()));
    for (TButton* button : buttons_)
      button->peer_ =
          PeerOf(module.button_create(window, RectOf(button->bounds_), button->caption_.c_str(),
                                      font, button->default_, ClickButton, button));
    for (TListBox* list : lists_) {
      UpdWidget* widget =
          module.list_create(window, RectOf(list->bounds_), list->itemHeight_, font);
      for (const std::string& line : list->items_) module.list_add(widget, line.c_str());
      list->peer_ = PeerOf(widget);
    }
  }
  module.window_show(native_->window);
}

}  // namespace platform
