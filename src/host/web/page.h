// The page's side of the program's start and end.
#pragma once

namespace host::web {

// Makes the browser's process like a shell's before anything runs.
void prepare_process();
// Tells the page that the program has left with this exit status; returns it.
int report_exit(int status);

} // namespace host::web
