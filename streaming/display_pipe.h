#ifndef QUIVA_STREAMING_DISPLAY_PIPE_H
#define QUIVA_STREAMING_DISPLAY_PIPE_H

#include <string>

// Makes the display's named pipe afresh at path, in a folder of the user's
// alone: the player reads what arrives there, so nobody else may put a pipe
// or a link of their own in its place.
//
// The folder is created with mode 0700, or narrowed to 0700 when it exists
// with a wider mode. Whatever is at path is removed first, a link itself and
// never what it points to, a dangling one too. Throws Exception "'%1' is not
// a folder", "The folder '%1' belongs to another user", or a SystemException
// naming the step that failed and why.
void make_display_pipe(const std::string& path);

#endif
