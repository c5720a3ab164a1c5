#pragma once

/// Seconds spent in fsync and fdatasync so far, when bench/synctime.cpp is
/// linked in; a program without it spends none it could tell.
double SecondsSyncing();
