#!/usr/bin/env bash
# Installs the Debian packages of a package list (scripts/packages.txt, scripts/packages-aarch64.txt)
# that are missing (as root), or names them.
# Sourced by the scripts; defines ensure_packages.

ensure_packages() {
    local list="$1"
    local missing=()
    local pkg name
    while read -r pkg; do
        pkg="${pkg%%#*}"
        pkg="$(echo "$pkg" | tr -d '[:space:]')"
        [ -n "$pkg" ] || continue
        # "name:arch=host" asks for the host's own version of that package (libc6:arm64=host), so that
        # installing a foreign architecture never upgrades the host's copy.
        name="${pkg%%=*}"
        if [ "$name" != "$pkg" ]; then
            pkg="$name=$(dpkg-query -W -f='${Version}' "${name%%:*}:$(dpkg --print-architecture)")"
        fi
        if ! dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done < "$list"
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages: ${missing[*]}" >&2
        echo "install them with: sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
    echo "installing missing Debian packages: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1; then
        # A fresh machine's package lists may be empty.
        apt-get update >/dev/null 2>&1 || true
        apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null || {
            echo "could not install: ${missing[*]}" >&2
            return 1
        }
    fi
}
