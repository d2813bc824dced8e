#pragma once
// For hosts that can tell someone (the command-line host): what became of the
// plug-in's settings file since the last init of a module, through one extra
// export of the Linux library. A player knows nothing of it; the Windows DLL
// does not export it (its one export stays winampDSPGetHeader2). A host looks
// the name up and, when the library has it, reads the record after init (the
// load) and after quit (the saves).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// What became of a read or a write of the file.
enum AureluneFileOutcome {
    AURELUNE_FILE_DONE = 0,        // read whole, or written
    AURELUNE_FILE_MISSING = 1,     // no file: the record stayed as it was (the defaults at init)
    AURELUNE_FILE_NOT_A_FILE = 2,  // a folder, FIFO, device ... is there: the record stayed as it was
    AURELUNE_FILE_FAILED = 3,      // the system refused: the record stayed as it was / nothing written
};

struct AureluneSettingsReport {
    const char* path;      // the settings file the last init read
    int32_t loadOutcome;   // an AureluneFileOutcome, of the last init's load
    int32_t loadError;     // the system's error number (errno) of a failed load, else 0
    int32_t saveOutcome;   // of the first save since that init that failed; DONE when none did
    int32_t saveError;     // its error number, else 0
};

// Valid until the next init or quit.
typedef const struct AureluneSettingsReport* (*AureluneSettingsReportFunction)(void);

#define AURELUNE_SETTINGS_REPORT_NAME "aureluneSettingsReport"

#ifdef __cplusplus
}
#endif
