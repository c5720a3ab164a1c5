// Forms under FLTK: each control keeps its state, and once the form is shown
// also hands it to its widget and reads its place back from it.
#include <algorithm>

#include "platform/forms.h"
#include "platform/posix/fltk-widgets.h"

namespace platform {
namespace {

TRect BoundsOf(const Fl_Widget& widget) {
  return {widget.x(), widget.y(), widget.w(), widget.h()};
}

}  // namespace

TLabel::TLabel(TForm& owner, TRect bounds, std::string caption, TFont font)
    : bounds_(bounds), caption_(std::move(caption)), font_(std::move(font)) {
  owner.Add(*this);
}
void TLabel::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  if (peer_) static_cast<LabelWidget*>(peer_)->SetText(caption_);
}
TRect TLabel::BoundsRect() const {
  return peer_ ? BoundsOf(*static_cast<LabelWidget*>(peer_)) : bounds_;
}

TButton::TButton(TForm& owner, TRect bounds, std::string caption, bool isDefault)
    : bounds_(bounds), caption_(std::move(caption)), default_(isDefault) {
  owner.Add(*this);
}
TRect TButton::BoundsRect() const {
  return peer_ ? BoundsOf(*static_cast<ButtonWidget*>(peer_)) : bounds_;
}

TListBox::TListBox(TForm& owner, TRect bounds, int itemHeight)
    : bounds_(bounds), itemHeight_(itemHeight) {
  owner.Add(*this);
}
void TListBox::Add(std::string_view line) {
  if (peer_) static_cast<ListWidget*>(peer_)->add(std::string(line).c_str());
  items_.push_back(line);
}
void TListBox::Assign(const TStringList& lines) {
  items_ = lines;
  if (!peer_) return;
  auto* list = static_cast<ListWidget*>(peer_);
  list->clear();
  for (const std::string& line : items_) list->add(line.c_str());
}
int TListBox::TopIndex() const {
  return peer_ ? std::max(0, static_cast<ListWidget*>(peer_)->topline() - 1) : 0;
}
TRect TListBox::BoundsRect() const {
  return peer_ ? BoundsOf(*static_cast<ListWidget*>(peer_)) : bounds_;
}

TForm::TForm(std::string caption, TRect client, TFont font)
    : caption_(std::move(caption)), client_(client), font_(std::move(font)) {}
TForm::~TForm() {
  delete native_;  // the window takes its widgets with it
}
TRect TForm::ClientRect() const {
  return native_ ? BoundsOf(*native_) : client_;
}
bool TForm::Visible() const {
  return native_ && native_->shown() && native_->visible();
}
void TForm::Close() {
  closeRequested_ = true;
}

// The widgets are made on the first Show, from the controls' state; the tab
// order is that of the widgets: the buttons come before the lists.
void TForm::Show() {
  if (!native_) {
    native_ = new Native(*this);
    for (TLabel* label : labels_) {
      auto* widget = new LabelWidget(label->bounds_, label->font_);
      widget->SetText(label->caption_);
      label->peer_ = widget;
    }
    for (TButton* button : buttons_) {
      auto* widget = new ButtonWidget(button->bounds_, button->caption_, font_, button->default_);
      widget->callback([](Fl_Widget*, void* b) { RunHandler(static_cast<TButton*>(b)->OnClick); },
                       button);
      button->peer_ = widget;
    }
    for (TListBox* list : lists_) {
      auto* widget = new ListWidget(list->bounds_, list->itemHeight_, font_);
      for (const std::string& line : list->items_) widget->add(line.c_str());
      list->peer_ = widget;
    }
    native_->end();
  }
  native_->ShowCentred();
}

}  // namespace platform
