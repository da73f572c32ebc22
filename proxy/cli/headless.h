#pragma once

// `proxy --headless [--port N] [--max-threads N] [--log FILE] [--allow-remote]`:
// the proxy without a window, until SIGINT or SIGTERM. Returns the exit status:
// 0 after a clean stop, 1 when it cannot listen, 2 on bad arguments.
int RunHeadless(int argc, char** argv);
