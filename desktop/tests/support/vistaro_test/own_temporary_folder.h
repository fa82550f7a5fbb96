// A temporary folder of the test process's own: what the test and the
// processes it starts write below $TMPDIR goes there, and the folder goes
// when the process ends, however it ends.
#pragma once

namespace vistaro_test {

// Points $TMPDIR at a fresh folder below it for the rest of the process's
// life. The process removes it at exit; when it is killed instead, a
// watcher process it started removes it (the watcher waits for the end of a
// pipe that this process holds open, and the processes given its keeper).
// False, with a message on standard error, when the folder or its watcher
// could not be made.
bool UseOwnTemporaryFolder();

// A descriptor of that pipe, kept open across exec, for a process that may
// write to the folder (ChildProcess::Options::keepOpen): it and what it
// starts hold the folder, so that when this process is killed, the watcher
// removes the folder only once they too have ended, not while one of them
// still writes there. The caller closes it once the process has started;
// -1 without a folder.
int TemporaryFolderKeeper();

} // namespace vistaro_test
