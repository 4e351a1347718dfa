# Sourced: private_apt <folder> <sources-text> sets the array private_apt to apt options that
# read only the given deb822 sources, keep their lists and caches in <folder>, and share
# nothing else with the machine's apt but its dpkg state. Its package caches are kept there too,
# even where the machine's apt keeps none, as each look-up would otherwise read every list anew.
private_apt() {
  local folder=$1
  mkdir -p "$folder/sources.list.d" "$folder/preferences.d" "$folder/lists/partial" \
    "$folder/cache/archives/partial"
  chmod -R 755 "$folder"
  printf '%s\n' "$2" >"$folder/sources.list.d/private.sources"
  private_apt=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$folder/sources.list.d"
    -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$folder/preferences.d"
    -o "Dir::State::Lists=$folder/lists" -o "Dir::Cache=$folder/cache"
    -o Dir::Cache::pkgcache=pkgcache.bin -o Dir::Cache::srcpkgcache=srcpkgcache.bin)
}
