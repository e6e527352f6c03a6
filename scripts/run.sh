#!/usr/bin/env bash
# Builds the apps manager in Release and starts it.
#
# Unless CALDERWYN_APP_MANAGER_SERVER names a server of your own, the manager runs against a local
# demo: demo content (product catalog, installer packages, icons, descriptions, help and banner
# bundles) is laid out in build-release/demo/site and served over HTTPS on 127.0.0.1 by
# vordemoserver, with a certificate authority made by openssl for this run only and trusted by
# the manager alone (CALDERWYN_APP_MANAGER_CA_FILE). The demo keeps its settings, caches and
# installed products under build-release/demo/profile.
# Without a display the demo runs under Xvfb: it saves screenshots of the window in
# build-release/demo/, installs one product through a second start ("-c install"), quits, and
# starts once more for a screenshot of the window with the product installed.
# VOR_DEMO_LANGUAGE=<code> (en, de, fr, es, zh, ru, ko, ja, nl, pt) stores that language choice in
# the demo profile before the manager starts, and the screenshots are named with the code
# (screenshot-de.png, ...). Unset, the stored choice is left alone (the system language applies
# to a new profile).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

LANGUAGE_CODE=${VOR_DEMO_LANGUAGE:-}
if [ -n "$LANGUAGE_CODE" ] && ! [[ " en de fr es zh ru ko ja nl pt " == *" $LANGUAGE_CODE "* ]]; then
  echo "VOR_DEMO_LANGUAGE must be one of: en de fr es zh ru ko ja nl pt" >&2
  exit 2
fi
SHOT_SUFFIX=${LANGUAGE_CODE:+-$LANGUAGE_CODE}

BUILD=${VOR_BUILD_DIR:-build-release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOR_BUILD_TESTS=OFF
cmake --build "$BUILD" -j "$(nproc)"

MANAGER="$PWD/$BUILD/bin/VorelleManager"
if [ -n "${CALDERWYN_APP_MANAGER_SERVER:-}" ]; then
  exec "$MANAGER" "$@"
fi

DEMO="$PWD/$BUILD/demo"
CERTS="$DEMO/certs"
mkdir -p "$DEMO"
rm -rf "$CERTS"
mkdir -p "$CERTS"

# A certificate authority and a server certificate for 127.0.0.1 and localhost, made for this run.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vorelle demo CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$CERTS/ca.key" -out "$CERTS/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$CERTS/server.key" \
  -out "$CERTS/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
  > "$CERTS/server.ext"
openssl x509 -req -in "$CERTS/server.csr" -CA "$CERTS/ca.pem" -CAkey "$CERTS/ca.key" -CAcreateserial \
  -days 2 -extfile "$CERTS/server.ext" -out "$CERTS/server.pem" 2>/dev/null

# The server starts on a free port first, since the catalog's addresses carry it.
mkdir -p "$DEMO/site"
rm -f "$DEMO/port"
"$BUILD/bin/vordemoserver" --root "$DEMO/site" --cert "$CERTS/server.pem" --key "$CERTS/server.key" \
  --port "${VOR_DEMO_PORT:-0}" --port-file "$DEMO/port" 2>"$DEMO/server.log" &
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$DEMO/port" ] && break
  kill -0 "$SERVER_PID" 2>/dev/null || { cat "$DEMO/server.log" >&2; exit 1; }
  sleep 0.1
done
PORT=$(cat "$DEMO/port")
bash scripts/demo/make-content.sh "$DEMO/site" "https://127.0.0.1:$PORT" "$BUILD/generated/vorelleversion.h"

# The scripted run without a display starts from an empty profile, so its screenshots show the
# products before and after the install.
[ -z "${DISPLAY:-}" ] && rm -rf "$DEMO/profile"

export CALDERWYN_APP_MANAGER_SERVER="127.0.0.1:$PORT"
export CALDERWYN_APP_MANAGER_CA_FILE="$CERTS/ca.pem"
export CALDERWYN_APPLICATIONS_ROOT="$DEMO/profile/Applications"
export XDG_CONFIG_HOME="$DEMO/profile/config" XDG_DATA_HOME="$DEMO/profile/data" XDG_CACHE_HOME="$DEMO/profile/cache"
mkdir -p "$CALDERWYN_APPLICATIONS_ROOT" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
if [ -n "$LANGUAGE_CODE" ]; then
  # The store that the settings dialog writes: the brand's shared language choice.
  LOCALE_STORE="$XDG_CONFIG_HOME/Vorelle Imaging Labs/Vorelle Photo 2.conf"
  mkdir -p "$(dirname "$LOCALE_STORE")"
  printf '[General]\nSelectedLocale=%s\n' "$LANGUAGE_CODE" > "$LOCALE_STORE"
  echo "interface language: $LANGUAGE_CODE"
fi
echo "demo server: https://127.0.0.1:$PORT/ (log: $DEMO/server.log); products install into $CALDERWYN_APPLICATIONS_ROOT"

if [ -n "${DISPLAY:-}" ]; then
  "$MANAGER" "$@"
  exit $?
fi

# No display: a scripted run under Xvfb with screenshots.
echo "no DISPLAY: running under Xvfb; screenshots go to $DEMO/"
export MANAGER DEMO SHOT_SUFFIX
xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
  set -u
  "$MANAGER" >"$DEMO/manager.log" 2>&1 &
  pid=$!
  sleep 6
  import -window root "$DEMO/screenshot$SHOT_SUFFIX.png"
  echo "screenshot of the window: $DEMO/screenshot$SHOT_SUFFIX.png"
  "$MANAGER" -c install -p "Ostrane Workflow" >>"$DEMO/manager.log" 2>&1
  echo "second start \"-c install -p Ostrane Workflow\" answered $?"
  sleep 3
  import -window root "$DEMO/screenshot-installed$SHOT_SUFFIX.png"
  echo "screenshot after the install: $DEMO/screenshot-installed$SHOT_SUFFIX.png"
  "$MANAGER" -c quit >>"$DEMO/manager.log" 2>&1 || true
  wait "$pid"
  echo "manager ended with $? (log: $DEMO/manager.log)"
  # The next start lists the installed product first and shows the server banners.
  "$MANAGER" >>"$DEMO/manager.log" 2>&1 &
  pid=$!
  sleep 6
  import -window root "$DEMO/screenshot-restarted$SHOT_SUFFIX.png"
  echo "screenshot of the next start: $DEMO/screenshot-restarted$SHOT_SUFFIX.png"
  "$MANAGER" -c quit >>"$DEMO/manager.log" 2>&1 || true
  wait "$pid"
  echo "manager ended with $?"
'
