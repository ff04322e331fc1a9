// The program's entry: the Linux platform, the run, and its one way out.
#include <new>
#include <string_view>

#include "export/ExportCommand.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/posix/PosixPlatform.h"

int main(int argc, char** argv) {
  PosixPlatform host(argc, argv);
  UsePlatform(&host);
  int code = 0;
  try {
    code = VxpackMain();
  } catch (const RunTimeError& e) {
    EndWithRunTimeError(e);
  } catch (const ProgramHalt& h) {
    Machine().Exit(h.ExitCode);
  } catch (const std::bad_alloc&) {
    EndWithRunTimeError(RunTimeError{RtHeapOverflow, {}});
  }
  Machine().Exit(code);
}
