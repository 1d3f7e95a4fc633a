# Sourced by the build scripts that compile libraries for another target
# (web/deps.sh, win32/deps.sh): installing Debian packages, and unpacking
# Debian's own source packages. Nothing comes from outside Debian's archive.

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# install_missing PACKAGE...: installs those not installed yet, updating the
# package lists only when the first try fails.
install_missing() {
  local p missing=()
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Same sources, same archive: the deb-src twin of every deb entry of the
# machine's own Debian sources, checked with Debian's archive key.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/tamblin-deb-src.sources
  [ -f "$list" ] || [ -f "${list%.sources}.list" ] && return 0
  grep -qs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources && return 0
  grep -qs '^deb-src ' /etc/apt/sources.list && return 0
  echo "adding deb-src entries for Debian's own archive"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # deb822 entries carry their Signed-By field over.
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo[@]}" tee "$list" >/dev/null
  else
    list=/etc/apt/sources.list.d/tamblin-deb-src.list
    grep -h '^deb ' /etc/apt/sources.list |
      sed -E 's/^deb (\[[^]]*\] )?/deb-src [signed-by=\/usr\/share\/keyrings\/debian-archive-keyring.gpg] /' |
      "${sudo[@]}" tee "$list" >/dev/null
  fi
  "${sudo[@]}" apt-get update -q
}

# fetch_source SOURCE VERSION DEST: unpacks Debian's source of a package into
# DEST (once): the source of the native version or, when the archive no
# longer serves it (a machine made before a security update of the library),
# the newest one of the same upstream version that it serves. Sets $fetched
# to the version unpacked.
fetch_source() {
  local source="$1" version="$2" dest="$3" candidates v tmp="$3.tmp"
  fetched="$version"
  [ -d "$dest" ] && return 0
  ensure_deb_src
  candidates="$(apt-cache showsrc "$source" 2>/dev/null | sed -n 's/^Version: //p' |
    while read -r v; do if [ "$v" != "$version" ] && [ "${v%-*}" = "${version%-*}" ]; then echo "$v"; fi; done |
    sort -u | sort -r -V)"
  for v in "$version" $candidates; do
    rm -rf "$tmp" && mkdir -p "$tmp"
    if (cd "$tmp" && apt-get source -q "$source=$v" >"$tmp.log" 2>&1); then
      [ "$v" = "$version" ] || echo "note: the archive has no $source $version; building $v, the same upstream version"
      fetched="$v"
      mv "$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -1)" "$dest"
      rm -rf "$tmp" "$tmp.log"
      return 0
    fi
  done
  cat "$tmp.log" >&2
  echo "no source of $source at the upstream version of $version in the archive" >&2
  exit 1
}
