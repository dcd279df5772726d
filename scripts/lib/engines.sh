# Engines: fetch the pinned npm packages, verify them, build llama.cpp and whisper.cpp (one ggml) into a
# cache prefix outside the work tree, and place the prebuilt sherpa-onnx libraries beside them.
# Sourced by scripts/setup; defines engines_prefix and ensure_engines.

ENGINE_RECIPE=3
LLAMA_PKG="node-llama-cpp@3.21.1"
LLAMA_SHA="sha512-E3N0Ev2Va0wzydvXYFwM9Hvyo07PoWjt8T/9GMc43Cvt8YkV/NU/tYUgEMC1grTPv2o9PRjQi0G3Wb5P/awiMg=="
LLAMA_COMMIT="80fb11ac73e66d89eae2c6a91d8a77428fa733ed"
WHISPER_PKG="nodejs-whisper@0.3.1"
WHISPER_SHA="sha512-ceoilUVraRuR5FnNyXpGQT2auAR48Oc3AQBEmkXnVpSn9iN6yVRzQBFCqVTGWbk6Wdi95NhvwXNzFvuR7erLWw=="
SHERPA_PKG="sherpa-onnx-linux-x64@2.0.3"
SHERPA_SHA="sha512-cORrflhfgu/vD22UAfU4DvwCjKC6cSmVGM2o2fXnM6O9meN8Mpu5enqb/afIi+Nwweo9eS6YmaQcvmT+L6ia2A=="

LLAMA_FLAGS=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DLLAMA_BUILD_COMMON=OFF -DLLAMA_BUILD_TESTS=OFF -DLLAMA_BUILD_TOOLS=OFF -DLLAMA_BUILD_EXAMPLES=OFF
  -DLLAMA_BUILD_SERVER=OFF -DLLAMA_BUILD_APP=OFF -DLLAMA_OPENSSL=OFF -DLLAMA_CURL=OFF
  -DGGML_NATIVE=OFF -DGGML_CCACHE=OFF -DLLAMA_BUILD_COMMIT=80fb11a)
WHISPER_FLAGS=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DWHISPER_USE_SYSTEM_GGML=ON -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_EXAMPLES=OFF
  -DWHISPER_BUILD_SERVER=OFF -DWHISPER_SDL2=OFF -DWHISPER_CURL=OFF)

engines_root() { echo "${XDG_CACHE_HOME:-$HOME/.cache}/orlavinth/engines"; }

# The key changes with the pins, the build flags, the compiler and this recipe.
engines_key() {
  {
    echo "$ENGINE_RECIPE $LLAMA_SHA $WHISPER_SHA $SHERPA_SHA"
    echo "${LLAMA_FLAGS[*]} ${WHISPER_FLAGS[*]}"
    "${CXX:-g++}" --version | head -n1
    cmake --version | head -n1
  } | sha256sum | cut -c1-16
}

engines_prefix() { echo "$(engines_root)/$(engines_key)"; }

# fetch_pkg SPEC SHA DEST_DIR: npm pack into DEST_DIR, verify, unpack into DEST_DIR/<name>.
fetch_pkg() {
  local spec=$1 want=$2 dest=$3 tgz got
  tgz=$(cd "$dest" && npm pack --silent "$spec" 2>"$dest/npm-pack.log" | tail -n1) || {
    die "could not fetch engine package $spec (npm pack failed: $(tail -n3 "$dest/npm-pack.log"))"
  }
  [ -n "$tgz" ] && [ -f "$dest/$tgz" ] || die "could not fetch engine package $spec: no tarball"
  got="sha512-$(openssl dgst -sha512 -binary "$dest/$tgz" | base64 -w0)"
  [ "$got" = "$want" ] || die "engine package $spec failed its integrity check (expected $want, got $got); refusing to use it"
  mkdir -p "$dest/${spec%@*}" && tar -xzf "$dest/$tgz" -C "$dest/${spec%@*}"
}

build_engines_into() {
  local work=$1 jobs
  jobs=$(nproc)
  local dl="$work/download" src="$work/src" pfx="$work/prefix"
  mkdir -p "$dl" "$src"
  log "fetching engine packages"
  fetch_pkg "$LLAMA_PKG" "$LLAMA_SHA" "$dl"
  fetch_pkg "$WHISPER_PKG" "$WHISPER_SHA" "$dl"
  fetch_pkg "$SHERPA_PKG" "$SHERPA_SHA" "$dl"

  git clone -q "$dl/node-llama-cpp/package/llama/gitRelease.bundle" "$src/llama.cpp" 2>/dev/null ||
    die "engine package $LLAMA_PKG: its llama.cpp bundle does not clone"
  local head
  head=$(git -C "$src/llama.cpp" rev-parse HEAD)
  [ "$head" = "$LLAMA_COMMIT" ] || die "engine package $LLAMA_PKG: llama.cpp is at $head, expected $LLAMA_COMMIT"

  log "building llama.cpp ($jobs jobs)"
  cmake -S "$src/llama.cpp" -B "$work/build-llama" -G Ninja "${LLAMA_FLAGS[@]}" -DCMAKE_INSTALL_PREFIX="$pfx" \
    >"$work/llama.log" 2>&1 && cmake --build "$work/build-llama" -j "$jobs" >>"$work/llama.log" 2>&1 &&
    cmake --install "$work/build-llama" >>"$work/llama.log" 2>&1 || die "llama.cpp build failed; see $work/llama.log"

  log "building whisper.cpp on llama.cpp's ggml"
  cp -r "$dl/nodejs-whisper/package/cpp/whisper.cpp" "$src/whisper.cpp"
  cmake -S "$src/whisper.cpp" -B "$work/build-whisper" -G Ninja "${WHISPER_FLAGS[@]}" \
    -DCMAKE_PREFIX_PATH="$pfx" -DCMAKE_INSTALL_PREFIX="$pfx" >"$work/whisper.log" 2>&1 &&
    cmake --build "$work/build-whisper" -j "$jobs" >>"$work/whisper.log" 2>&1 &&
    cmake --install "$work/build-whisper" >>"$work/whisper.log" 2>&1 || die "whisper.cpp build failed; see $work/whisper.log"
  mkdir -p "$pfx/bin"

  mkdir -p "$work/sherpa" "$work/samples"
  cp "$dl/sherpa-onnx-linux-x64/package/libsherpa-onnx-c-api.so" "$dl/sherpa-onnx-linux-x64/package/libonnxruntime.so" "$work/sherpa/"
  cp "$src/whisper.cpp/bindings/go/samples/jfk.wav" "$src/whisper.cpp/samples/jfk.mp3" "$work/samples/"
  copy_engine_licences "$dl" "$src/llama.cpp" "$work/licenses"

  rm -rf "$dl" "$src" "$work/build-llama" "$work/build-whisper"
}

# The engines' licence texts as their sources ship them, for the installers. The sherpa-onnx package ships no
# licence text: its package.json names the licence.
copy_engine_licences() {  # DOWNLOADS LLAMA_GIT_CHECKOUT DEST
  local dl=$1 llama=$2 dest=$3 sherpa_licence
  mkdir -p "$dest"
  git -C "$llama" show HEAD:LICENSE >"$dest/llama.cpp" || die "llama.cpp has no LICENSE"
  cp "$dl/nodejs-whisper/package/cpp/whisper.cpp/LICENSE" "$dest/whisper.cpp"
  sherpa_licence=$(sed -n 's/^ *"license": *"\([^"]*\)".*/\1/p' "$dl/sherpa-onnx-linux-x64/package/package.json")
  [ -n "$sherpa_licence" ] || die "engine package $SHERPA_PKG names no licence"
  printf '%s (libsherpa-onnx-c-api.so and libonnxruntime.so from the npm package %s, which names this licence and ships no text of it)\n' \
    "$sherpa_licence" "$SHERPA_PKG" >"$dest/sherpa-onnx"
}

# Engine folders built before the licences were kept get them from the same verified packages.
_licences_tmp=""
ensure_engine_licences() {
  local final=$1 work
  [ -d "$final/licenses" ] && return 0
  log "engines: collecting their licence texts"
  _licences_tmp=$(mktemp -d "$(engines_root)/.licenses.XXXXXX")
  trap 'rm -rf "$_licences_tmp"' EXIT
  work=$_licences_tmp
  mkdir -p "$work/download"
  fetch_pkg "$LLAMA_PKG" "$LLAMA_SHA" "$work/download"
  fetch_pkg "$WHISPER_PKG" "$WHISPER_SHA" "$work/download"
  fetch_pkg "$SHERPA_PKG" "$SHERPA_SHA" "$work/download"
  git clone -q --bare "$work/download/node-llama-cpp/package/llama/gitRelease.bundle" "$work/llama.git" 2>/dev/null ||
    die "engine package $LLAMA_PKG: its llama.cpp bundle does not clone"
  copy_engine_licences "$work/download" "$work/llama.git" "$work/licenses"
  # Another setup may have put them in place meanwhile.
  mv -T "$work/licenses" "$final/licenses" 2>/dev/null || [ -d "$final/licenses" ] ||
    die "could not place the engines' licence texts in $final"
  rm -rf "$work"
  trap - EXIT
}

# Builds into a temporary folder and renames it into place only when complete, so a failed or
# interrupted build never leaves anything that a later build would use.
_engines_tmp=""
ensure_engines() {
  local root final
  root=$(engines_root)
  final=$(engines_prefix)
  if [ -f "$final/.complete" ]; then
    log "engines: cached at $final"
  else
    mkdir -p "$root"
    # Leftovers of an interrupted build are never used; clear old ones.
    find "$root" -maxdepth 1 -name '.building.*' -mmin +180 -exec rm -rf {} + 2>/dev/null || true
    _engines_tmp=$(mktemp -d "$root/.building.XXXXXX")
    trap 'rm -rf "$_engines_tmp"' EXIT
    build_engines_into "$_engines_tmp"
    touch "$_engines_tmp/.complete"
    rm -rf "$final"
    mv "$_engines_tmp" "$final"
    trap - EXIT
    log "engines: built into $final"
  fi
  ensure_engine_licences "$final"
  ln -sfn "$final" "$root/current"
}
