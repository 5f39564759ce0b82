#!/bin/sh
# Installs every Debian package that building, testing and running Quillmate needs.
# Idempotent and quiet when everything is already there.
set -e
PACKAGES="build-essential cmake ninja-build ccache pkg-config qt6-base-dev qt6-svg-dev fonts-dejavu-core \
  xvfb xauth xdotool libx11-dev libxss-dev libxtst-dev libxcb1-dev libxcb-keysyms1-dev libxcb-screensaver0-dev \
  libssl-dev libjpeg-dev libgtest-dev libgmock-dev libbenchmark-dev libical-dev clang libclang-rt-14-dev lld \
  tzdata xdg-utils openssl dovecot-pop3d python3 python3-aiosmtpd libcsv-dev rsync \
  libsecret-1-dev gnome-keyring dbus trayer xclip trash-cli desktop-file-utils hicolor-icon-theme"
missing=""
for p in $PACKAGES; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
# The tests start dovecot themselves on free ports. The package also starts a system POP3
# server on 110 and 995 where systemd runs; one installed here only for the tests is stopped
# and left off, so that no mail server listens on this machine because of us.
case " $missing " in
*" dovecot-pop3d "*)
  if command -v systemctl >/dev/null 2>&1; then
    $SUDO systemctl disable --now dovecot.service >/dev/null 2>&1 || true
  fi ;;
esac
