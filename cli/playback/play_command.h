#pragma once
// `aurelune play`: one file through the plug-in in real time, as a player
// plays it. The main thread is the window thread: it starts the module (so
// the window variant's window belongs to it), runs the window's event loop,
// and quits the module at the end. A playback thread decodes, hands every
// block to modifySamples and feeds the default audio output through
// PortAudio - or, with --output, a file that receives what would have been
// played. The end of the file, Ctrl+C or SIGTERM stop it: playback ends after
// the block in hand, quit is called, the window goes, the status is 0.

#include "cli/commands/command_line.h"

namespace aurelune::cli {

int runPlayCommand(const CommandLine& line);

}  // namespace aurelune::cli
