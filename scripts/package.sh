#!/usr/bin/env bash
# Builds the Debian package corvane_<version>_amd64.deb into the project's
# folder: the three programs, their desktop entries and icons, under /usr.
#   bash scripts/package.sh        then: apt-get install ./corvane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
# dpkg-shlibdeps (in dpkg-dev) works out the dependencies; cpack asks `file`
# which of the installed files are programs; help2man makes the manual pages.
packaging_tools=(dpkg-dev file help2man)
missing=()
for p in "${packaging_tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
cmake --build build-deb -j"$(nproc)" >&2
(cd build-deb && cpack -G DEB >&2)
deb=$(ls -t build-deb/corvane_*_amd64.deb | head -n1)
cp "$deb" .
echo "$(basename "$deb")"
