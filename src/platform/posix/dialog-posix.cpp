// The dialog over the window module: it keeps its texts, and once shown also
// hands them to its window and reads the parts' places back from it. What
// the module calls back lands in the trampolines here, which never let an
// exception out.
#include "platform/common/dialog-handler.h"
#include "platform/dialog.h"
#include "platform/posix/dialog-native.h"
#include "platform/posix/window-loader.h"

namespace platform {
namespace {

TRect RectOf(const UpdRect& r) {
  return {r.left, r.top, r.width, r.height};
}
UpdRect RectOf(const TRect& r) {
  return {r.Left, r.Top, r.Width, r.Height};
}
UpdFont FontOf(const TFont& font) {
  return {font.Height, font.Bold ? 1 : 0};
}

// The pointer is the this that Show gave to dialog_create, so the cast back is exact.
void PressButton(void* dialog) noexcept {
  RunHandler(static_cast<Dialog*>(dialog)->OnButton);
}
void CloseDialog(void* dialog) noexcept {
  static_cast<Dialog*>(dialog)->Close();
}

}  // namespace

// status_ is read from layout_, as the parameter has been moved from by then; this needs layout_
// declared before status_ in the class.
Dialog::Dialog(DialogLayout layout) : layout_(std::move(layout)), status_(layout_.status) {}

Dialog::~Dialog() {
  // A dialog that was never shown has no window to destroy.
  if (!native_) return;
  WindowModule().dialog_destroy(native_->window);
  delete native_;
}

void Dialog::SetStatus(std::string text) {
  status_ = std::move(text);
  if (native_) WindowModule().set_status(native_->window, status_.c_str());
}

void Dialog::AppendLine(std::string_view line) {
  // A string_view need not end in a zero, which a C string must; the temporary copy lives until
  // the call returns.
  if (native_) WindowModule().add_line(native_->window, std::string(line).c_str());
  lines_.push_back(line);
}

void Dialog::SetLines(const TStringList& lines) {
  lines_ = lines;
  // Before the first show, storing the lines is enough: Show adds them to the new window.
  if (!native_) return;
  const UpdWindowApi& module = WindowModule();
  module.clear_lines(native_->window);
  for (const std::string& line : lines_) module.add_line(native_->window, line.c_str());
}

int Dialog::TopIndex() const {
  return native_ ? WindowModule().top_index(native_->window) : 0;
}

TRect Dialog::ClientRect() const {
  // Until a window exists, the answer is the rectangle asked for in the layout.
  return native_ ? RectOf(WindowModule().dialog_rect(native_->window, UPD_PART_CLIENT))
                 : layout_.client;
}
TRect Dialog::StatusRect() const {
  return native_ ? RectOf(WindowModule().dialog_rect(native_->window, UPD_PART_STATUS))
                 : layout_.statusBounds;
}
TRect Dialog::ButtonRect() const {
  return native_ ? RectOf(WindowModule().dialog_rect(native_->window, UPD_PART_BUTTON))
                 : layout_.buttonBounds;
}
TRect Dialog::ListRect() const {
  return native_ ? RectOf(WindowModule().dialog_rect(native_->window, UPD_PART_LIST))
                 : layout_.listBounds;
}

bool Dialog::Visible() const {
  return native_ && WindowModule().dialog_visible(native_->window);
}

// The window is made on the first show, from the layout and the texts so far.
void Dialog::Show() {
  // The handler runs on every show, and before the window is made, so a status or lines it sets
  // the first time are already in status_ and lines_ when these are read below.
  RunHandler(OnShow);
  const UpdWindowApi& module = WindowModule();
  if (!native_) {
    const UpdDialogLayout layout{.caption = layout_.caption.c_str(),
                                 .width = layout_.client.Width,
                                 .height = layout_.client.Height,
                                 .font = FontOf(layout_.font),
                                 .status = status_.c_str(),
                                 .status_bounds = RectOf(layout_.statusBounds),
                                 .status_font = FontOf(layout_.statusFont),
                                 .button = layout_.button.c_str(),
                                 .button_bounds = RectOf(layout_.buttonBounds),
                                 .list_bounds = RectOf(layout_.listBounds),
                                 .line_height = layout_.lineHeight};
    // The module gets this as the callbacks' argument, so the dialog must stay at the same address
    // while the window exists.
    native_ = new Native{module.dialog_create(&layout, CloseDialog, PressButton, this)};
    // The layout has no field for lines, so those gathered so far follow one by one, in order.
    for (const std::string& line : lines_) module.add_line(native_->window, line.c_str());
  }
  module.dialog_show(native_->window);
}

}  // namespace platform
