#!/usr/bin/env bash
# Installs the browser driver of the control page's test: puppeteer-core
# from npm, at the version package-lock.json holds, into
# tests/browser/node_modules. It brings no browser: the test runs Debian's
# chromium (scripts/install-deps.sh installs it). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/../tests/browser"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if ! command -v npm >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
fi

wanted=$(sed -n 's/.*"puppeteer-core": "\([^"]*\)".*/\1/p' package.json)
have=$(node -p 'require("./node_modules/puppeteer-core/package.json").version' 2>/dev/null || true)
if [ "$have" = "$wanted" ]; then
  echo "install-browser-driver: puppeteer-core $have is installed"
  exit 0
fi
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
