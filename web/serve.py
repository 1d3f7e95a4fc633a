#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 at a free port until interrupted; prints the address."""
import functools
import http.server
import sys

folder = sys.argv[1] if len(sys.argv) > 1 else "."
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
handler.func.extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                               ".js": "text/javascript"}
with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
    print(f"serving {folder} at http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
