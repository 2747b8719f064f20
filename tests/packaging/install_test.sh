#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands where:
# the three programs, their launcher entries and icons in the XDG places, and
# the two systemd units, which systemd itself must accept and which must name
# the installed server.
# usage: install_test.sh BUILD-DIR
set -euo pipefail
build=$1
prefix="$(mktemp -d)"
runtime="$(mktemp -d)"
trap 'rm -rf "$prefix" "$runtime"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/vellora-cli
bin/vellora-client
bin/vellora-server
lib/systemd/system/vellora-server.service
lib/systemd/user/vellora-server.service
share/applications/vellora-client.desktop
share/applications/vellora-server.desktop
share/icons/hicolor/48x48/apps/vellora-client.png
share/icons/hicolor/48x48/apps/vellora-server.png
share/icons/hicolor/scalable/apps/vellora-client.svg
share/icons/hicolor/scalable/apps/vellora-server.svg"
installed="$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)"
if [ "$installed" != "$expected" ]; then
  echo "installed files differ:"; diff <(echo "$expected") <(echo "$installed") || true
  exit 1
fi

for unit in system user; do
  file="$prefix/lib/systemd/$unit/vellora-server.service"
  grep -q "^ExecStart=$prefix/bin/vellora-server --headless" "$file" ||
    { echo "$unit unit does not start $prefix/bin/vellora-server"; exit 1; }
done
systemd-analyze verify "$prefix/lib/systemd/system/vellora-server.service"
chmod 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" systemd-analyze verify --user "$prefix/lib/systemd/user/vellora-server.service"
echo "install: every file in its place, both units verified"
