#include "messagebox.h"
#include "testledger.h"

// Built into every program of the platform's and the windows' tests (not into a library, where
// the linker would leave it out): while a test ledger stands, message boxes are recorded, never
// shown, so no test waits on a box nobody answers.
namespace {

const bool recordingBesideTestLedgers = [] {
    TestLedger::setCompanion({&MessageBoxes::startRecording, &MessageBoxes::stopRecording});
    return true;
}();

} // namespace
