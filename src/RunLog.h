#pragma once
#include "platform/strings.h"

/// The run log: text lines that only grow, kept as the bytes of log.dat.
using TRunLog = platform::TStringList;
