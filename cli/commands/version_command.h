#pragma once
// `aurelune --version`: the product's version and the plug-in interface
// version this host drives (and the plug-in's header states).

namespace aurelune::cli {

int runVersionCommand();

}  // namespace aurelune::cli
