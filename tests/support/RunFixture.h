#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "UpdateTools.h"
#include "support/TempDir.h"

/// GlobalData for one in-process test, with the tool lying in
/// <temp>/Shop/Update/upd, so that the finish writes log.dat there.
class RunFixture {
 public:
  RunFixture() { std::filesystem::create_directories(dir / "Shop/Update"); }
  ~RunFixture() { Finish(); }

  TGlobalData& Start(const std::vector<std::string>& args) {
    data_ = std::make_unique<TGlobalData>(args, ToolPath());
    GlobalData = data_.get();
    return *data_;
  }
  /// Destroys GlobalData, which performs the finish.
  void Finish() {
    if (data_) data_->FOnDebugInfo = nullptr;
    data_.reset();
    GlobalData = nullptr;
  }
  std::string ToolPath() const { return dir / "Shop/Update/upd"; }
  std::string ToolDir() const { return dir / "Shop/Update/"; }

  TempDir dir;

 private:
  std::unique_ptr<TGlobalData> data_;
};
