#!/usr/bin/env bash
# The README and the guides under docs/: every relative link and picture names a file that
# exists, every #anchor a heading of its file, and the README links every guide.
set -u
root=$1
cd "$root" || exit 1
failed=0
fail() { echo "$*"; failed=1; }

# A heading's anchor as the repository's web view makes it: lower case, punctuation dropped,
# blanks as hyphens (bytes outside ASCII, Cyrillic included, pass as they are).
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | LC_ALL=C tr 'A-Z' 'a-z' \
    | LC_ALL=C sed -e 's/[][!"#$%&'\''()*+,./:;<=>?@\\^`{|}~]//g' -e 's/ /-/g'
}

guides=(docs/operator.md docs/stewards.md docs/technician.md docs/maintainer.md)
for guide in "${guides[@]}"; do
  grep -q "](${guide})" README.md || fail "README.md does not link ${guide}"
done

for doc in README.md docs/*.md; do
  dir=$(dirname "$doc")
  # Outside code: the text of every ](target) on a line that is not indented code.
  while IFS= read -r target; do
    case $target in http://*|https://*|mailto:*) continue ;; esac
    file=${target%%#*}
    anchor=
    [[ $target == *'#'* ]] && anchor=${target#*#}
    if [ -z "$file" ]; then path=$doc; else path=$dir/$file; fi
    [ -e "$path" ] || { fail "$doc: $target: no such file"; continue; }
    if [ -n "$anchor" ]; then
      anchors "$path" | grep -qxF -- "$anchor" || fail "$doc: $target: no such heading in $path"
    fi
  done < <(awk '/^```/ { code = !code; next } !code && !/^    / { print }' "$doc" \
             | grep -o '](\([^)]*\))' | sed -e 's/^](//' -e 's/)$//')
done
exit $failed
