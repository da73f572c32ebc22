#!/usr/bin/env python3
"""Checks what the little server recorded against the proxy's initial policy.

Usage: check_requests.py RECORD EXPECTED_HOST PATH...
Every listed path must have arrived, each with its Host line kept and without
Cookie, Referer, User-Agent or Proxy-Connection. Prints what is wrong and
exits 1, or exits 0.
"""

import json
import sys


def main():
    record_path, expected_host, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    requests = []
    with open(record_path, encoding="utf-8") as record:
        for line in record:
            requests.append(json.loads(line))
    problems = []
    for path in paths:
        seen = [r for r in requests if r["path"] == path]
        if not seen:
            problems.append(f"{path}: never reached the server")
    for request in requests:
        names = {name.lower(): value for name, value in request["headers"]}
        where = request["path"]
        if names.get("host") != expected_host:
            problems.append(f"{where}: Host is {names.get('host')!r}, expected {expected_host!r}")
        for dropped in ("cookie", "referer", "user-agent", "proxy-connection"):
            if dropped in names:
                problems.append(f"{where}: {dropped} reached the server: {names[dropped]!r}")
    for problem in problems:
        print("FAIL:", problem)
    if problems:
        print("requests the server saw:")
        for request in requests:
            print("  ", json.dumps(request))
        return 1
    print(f"ok: {len(requests)} requests, policy applied to each")
    return 0


if __name__ == "__main__":
    sys.exit(main())
