// What every window backend shares: the form's control lists and the
// handling of a failure escaping an event handler.
#include <exception>

#include "platform/common/forms-handler.h"
#include "platform/forms.h"

namespace platform {

void RunHandler(const std::function<void()>& handler) {
  if (!handler) return;
  try {
    handler();
  } catch (const std::exception& e) {
    Application::ShowError(Application::Title(), e.what());
  } catch (...) {
    Application::ShowError(Application::Title(), "unknown failure");
  }
}

void TForm::Add(TLabel& control) {
  labels_.push_back(&control);
}
void TForm::Add(TButton& control) {
  buttons_.push_back(&control);
}
void TForm::Add(TListBox& control) {
  lists_.push_back(&control);
}

}  // namespace platform
