#!/usr/bin/env bash
# Every module that a QML document imports must be a dependency of both binary packages in
# debian/control: shlibs cannot see QML imports, and without the module the program stops at
# start with "module ... is not installed". The package that provides a module is the one that
# owns its qmldir on this machine (dpkg -S), so no table of names has to be kept up to date.
#   qml-imports-packaged.sh QML_DIR CONTROL_FILE [MODULE_REGISTERED_BY_THE_PROGRAM...]
set -euo pipefail
qml_dir=$1 control=$2
shift 2
internal=" $* "

command -v dpkg >/dev/null || { echo "SKIP: no dpkg"; exit 77; }

# Depends of one binary package, one name a line (versions, alternatives' tails and arch
# qualifiers dropped; substitution variables left out).
depends_of() {
  awk -v pkg="$1" '
    /^Package:/ { inpkg = ($2 == pkg) ; next }
    /^[A-Za-z-]+:/ { indep = inpkg && /^Depends:/; sub(/^Depends:/, "") }
    /^$/ { inpkg = 0; indep = 0 }
    indep { print }
  ' "$control" | tr ',|' '\n\n' | sed -e 's/[[(].*//' -e 's/:.*//' -e 's/[[:space:]]//g' \
    | grep -v -e '^$' -e '^\$' || true
}

# The installed package owning the module's qmldir, looked up the way the QML engine looks:
# the version's major number at the last component first, then further left, then none.
owner_of() { # owner_of URI MAJOR
  local uri=$1 major=$2 path candidates=() i n
  IFS=. read -r -a parts <<<"$uri"
  n=${#parts[@]}
  for ((i = n - 1; i >= 0; i--)); do
    path=""
    for ((j = 0; j < n; j++)); do
      path+="${parts[j]}"
      [ "$j" = "$i" ] && path+=".$major"
      [ "$j" -lt $((n - 1)) ] && path+="/"
    done
    candidates+=("$path")
  done
  candidates+=("${uri//.//}")
  for path in "${candidates[@]}"; do
    if out=$(dpkg -S "*/qt5/qml/$path/qmldir" 2>/dev/null); then
      echo "${out%%:*}" | sed 's/,.*//' | head -n1
      return 0
    fi
  done
  return 1
}

mapfile -t imports < <(grep -rhoE --include='*.qml' '^[[:space:]]*import[[:space:]]+[A-Za-z][A-Za-z0-9_.]*[[:space:]]+[0-9]+' "$qml_dir" \
  | awk '{ split($3, v, "."); print $2, v[1] }' | sort -u)
[ ${#imports[@]} -gt 0 ] || { echo "no imports found under $qml_dir"; exit 1; }

declare -A owners
for line in "${imports[@]}"; do
  read -r uri major <<<"$line"
  owners[$line]=$(owner_of "$uri" "$major" || true)
done

failures=0
for package in lumetra-operator lumetra-unit; do
  deps=" $(depends_of "$package" | tr '\n' ' ') "
  for line in "${imports[@]}"; do
    read -r uri major <<<"$line"
    case "$internal" in *" $uri "*) continue ;; esac
    owner=${owners[$line]}
    if [ -z "$owner" ]; then
      echo "FAIL: import $uri $major: no installed package provides it (install it, then add it to $package's Depends)"
      failures=$((failures + 1))
    elif [[ "$deps" != *" $owner "* ]]; then
      echo "FAIL: import $uri $major needs $owner, which is not in $package's Depends"
      failures=$((failures + 1))
    else
      echo "ok: $package: $uri $major -> $owner"
    fi
  done
done
exit $((failures > 0))
