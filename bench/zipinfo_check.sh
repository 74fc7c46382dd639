#!/usr/bin/env bash
# zipinfo_check.sh GAMEDIR: the check written as a shell script over `zipinfo -1`, one
# listing per archive, for the benchmark to time against tarnwick-check. Prints the verdict
# lines and the summary as tarnwick-check does (files in shell glob order); exit status 0
# nothing found, 1 something found. Only ever reads; its scratch list lives in a temporary
# file removed on exit.
set -uo pipefail
if [ $# -ne 1 ]; then
  echo "Usage: zipinfo_check.sh GAMEDIR" >&2
  exit 2
fi
game=${1%/}
# Names are bytes: no locale may call them binary or fold them its own way.
export LC_ALL=C
shopt -s nullglob nocasematch

names=$(mktemp)
trap 'rm -f "$names"' EXIT

stock=(a2p1-data.pak a2p1-texts.pak data.pak sound.pak soundsfx.pak texts.pak)
for archive in "${stock[@]}"; do
  echo " . сканирование $game/data/$archive"
done
for archive in "${stock[@]}"; do
  [ -f "$game/data/$archive" ] && zipinfo -1 "$game/data/$archive" 2>/dev/null
done | grep -av '/$' | cut -d/ -f1 | tr 'A-Z' 'a-z' | sort -u |
  grep -avxE 'maps|test|campaigns' >"$names"
echo

found=()
for folder in data UserMODs Maps UserCampaigns; do
  for path in "$game/$folder"/* "$game/$folder"/.*; do
    item=${path##*/}
    [ "$item" = . ] || [ "$item" = .. ] || [ -d "$path" ] && continue
    if [[ $item =~ \.(pak|vxm|vxc|vxu)$ ]]; then
      if [ "$folder" = data ] && [[ " ${stock[*]} " == *" $item "* ]]; then
        continue
      fi
      # One awk per listing: the stock names first, then each entry's top-level name (after
      # turning / into \), lowered; it stops at the first that is a stock name (zipinfo then
      # ends on a broken pipe, which says nothing about the archive).
      if { zipinfo -1 "$path" 2>/dev/null || true; } | awk -v names="$names" '
        BEGIN { while ((getline name < names) > 0) stock[name] = 1 }
        /\/$/ { next }
        { top = $0; gsub("/", "\\", top); sub(/\\.*/, "", top)
          if (tolower(top) in stock) { found = 1; exit } }
        END { exit !found }'; then
        echo "[!!!]  $path"
        found+=("$path")
        continue
      fi
    fi
    echo "[???]  $path"
  done
  for path in "$game/$folder"/*/ "$game/$folder"/.*/; do
    item=${path%/}
    item=${item##*/}
    [ "$item" = . ] || [ "$item" = .. ] && continue
    if printf '%s\n' "${item%%\\*}" | tr 'A-Z' 'a-z' | grep -aqxFf "$names"; then
      echo "[!!!]  $game/$folder/$item/"
      found+=("$game/$folder/$item/")
    else
      echo "[???]  $game/$folder/$item/"
    fi
  done
done

echo
echo
if [ ${#found[@]} -gt 0 ]; then
  echo " Файли/папки модифицирующие Torvane:"
  printf '   %s\n' "${found[@]}"
  exit 1
fi
echo " Файли/папки модифицирующие Torvane не найдены"
exit 0
