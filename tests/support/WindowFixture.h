#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/XServer.h"

/// One virtual X server for the whole test process: the toolkit keeps its
/// connection once opened, so the server must outlive every test.
inline Xvfb& TestServer() {
  static Xvfb server;
  return server;
}

/// Skips the test when Xvfb is missing; else the display of TestServer.
#define UPD_REQUIRE_XVFB(display)                                                        \
  if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)"; \
  ASSERT_FALSE(TestServer().display().empty()) << TestServer().error();                  \
  display = TestServer().display()

/// An INI section that fails to write: its file is a directory.
inline std::string FailingIni(int number) {
  return "[OPER" + std::to_string(number) +
         "]\nTYP=INI\nFILE=blocked.ini\nSECTION=S\nPARAM=P\nVALUE=1\n";
}
/// A REG section writing value name.
inline std::string RegSection(int number, const std::string& name) {
  return "[OPER" + std::to_string(number) +
         "]\nTYP=REG\nROOT=$80000001\nKEY=Software\\Shop\nOPER=1\nFIELDNAME=" + name +
         "\nVALUE=2.0\n";
}
