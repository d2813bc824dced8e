#include "ui/meter_display.h"

#include "engine/chain.h"

namespace aurelune {

void refreshMeters(Chain& chain, ws::Window window, WindowCaches& caches) {
    chain.takeMeterRefresh();
    const MeterValues m = chain.meters();
    showMeters(m, chain.settings(), window, caches);
}

}  // namespace aurelune
