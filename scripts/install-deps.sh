#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tabrix
# need, when any is missing. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ binutils pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libqscintilla2-qt6-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc odbc-postgresql postgresql
  mariadb-server mariadb-client odbc-mariadb
  libpcre2-dev libcurl4-openssl-dev libxlsxwriter-dev libgtest-dev zlib1g-dev
  fonts-liberation sqlite3 xauth xvfb poppler-utils unzip busybox-static python3-aiosmtpd openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
