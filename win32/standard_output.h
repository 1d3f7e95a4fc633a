// Where the program's text goes on Windows. tamblin.exe is a window program,
// so it has no console of its own: started from a console with its output
// piped or redirected it inherits those handles, and --help, --version and
// the errors go there as on Linux; started from Explorer (or a console
// without redirection, whose handles a window program does not get) its
// standard output and error lead nowhere, and that text is shown in a
// message box when the program ends instead.
#pragma once

// Before the program runs: points standard output and error, each where it
// leads nowhere, at a temporary file.
void standard_output_begin();
// After it ran with exit_code: shows what was caught, the usage or version
// text (always) and the errors (when the program failed), in a message box,
// and removes the temporary files.
void standard_output_end(int exit_code);
