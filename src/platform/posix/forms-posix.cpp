// Forms without a toolkit: every control keeps its state, nothing is shown.
#include <iostream>

#include "platform/forms.h"
#include "platform/system.h"

namespace platform {

TLabel::TLabel(TForm& owner, TRect bounds, std::string caption, TFont font)
    : bounds_(bounds), caption_(std::move(caption)), font_(std::move(font)) {
  owner.Add(*this);
}
void TLabel::SetCaption(std::string caption) {
  caption_ = std::move(caption);
}
TRect TLabel::BoundsRect() const {
  return bounds_;
}

TButton::TButton(TForm& owner, TRect bounds, std::string caption, bool isDefault)
    : bounds_(bounds), caption_(std::move(caption)), default_(isDefault) {
  owner.Add(*this);
}
TRect TButton::BoundsRect() const {
  return bounds_;
}

TListBox::TListBox(TForm& owner, TRect bounds, int itemHeight)
    : bounds_(bounds), itemHeight_(itemHeight) {
  owner.Add(*this);
}
void TListBox::Add(std::string line) {
  items_.push_back(std::move(line));
}
void TListBox::Assign(std::vector<std::string> lines) {
  items_ = std::move(lines);
}
int TListBox::TopIndex() const {
  return 0;
}
TRect TListBox::BoundsRect() const {
  return bounds_;
}

TForm::TForm(std::string caption, TRect client, TFont font)
    : caption_(std::move(caption)), client_(client), font_(std::move(font)) {}
TForm::~TForm() = default;
TRect TForm::ClientRect() const {
  return client_;
}
bool TForm::Visible() const {
  return false;
}
void TForm::Close() {
  closeRequested_ = true;
}
void TForm::Show() {}
void TForm::Add(TLabel& control) {
  labels_.push_back(&control);
}
void TForm::Add(TButton& control) {
  buttons_.push_back(&control);
}
void TForm::Add(TListBox& control) {
  lists_.push_back(&control);
}

bool Application::OpenDisplay(std::string* reason) {
  *reason = "this build has no window toolkit";
  return false;
}
void Application::Run(TForm&) {}
void Application::ProcessMessages() {}
void Application::ShowError(const std::string& title, const std::string& text) {
  std::cerr << title << ": " << text << "\n";
}
std::string Application::Title() {
  const std::string path = ToolPath();
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace platform
