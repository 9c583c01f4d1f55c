# The layers the folders show, checked on every quoted #include of src/,
# platform/, kit/ and web/: vocabulary at the bottom, then the console's core, the
# box strings (furniture), the catalogue, the page chrome (furniture), the
# screens; the POSIX adapters stand beside the core and see only it. The
# stand-ins and the web server see only the vocabulary, the kit also the
# catalogue. And no file includes a file that includes it back, directly or
# through others.
# Runs as a test, or by hand: QZV_SOURCE=. bash tests/layers/includes.sh
set -euo pipefail
top=${QZV_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$top"

layer_of() {
  case $1 in
    src/vocabulary/*) echo vocabulary ;;
    src/console/posix/*) echo posix ;;
    src/console/*) echo console ;;
    src/furniture/boxes.*) echo boxes ;;
    src/furniture/*) echo chrome ;;
    src/catalogue/*) echo catalogue ;;
    src/screens/*) echo screens ;;
    src/main.cpp) echo main ;;
    platform/*) echo platform ;;
    kit/*) echo kit ;;
    web/*) echo web ;;
    *) echo unknown ;;
  esac
}

# What each layer may include, besides its own files (the program's main
# may include anything).
declare -A may=(
  [vocabulary]=""
  [console]="vocabulary"
  [boxes]="vocabulary console"
  [catalogue]="vocabulary console boxes"
  [chrome]="vocabulary console boxes catalogue"
  [screens]="vocabulary console boxes catalogue chrome"
  [posix]="vocabulary console"
  [platform]="vocabulary"
  [kit]="vocabulary catalogue"
  [web]="vocabulary"
)

bad=0
edges=$(mktemp)
trap 'rm -f "$edges" "$edges.loop"' EXIT
while IFS= read -r file; do
  from=$(layer_of "$file")
  while IFS= read -r name; do
    if [ -f "src/$name" ]; then target=src/$name
    elif [ -f "$(dirname "$file")/$name" ]; then target=$(dirname "$file")/$name
    else continue  # a generated or a test's header: not a source layer
    fi
    echo "$file $target" >> "$edges"
    to=$(layer_of "$target")
    [ "$from" = "$to" ] || [ "$from" = main ] && continue
    case " ${may[$from]:-} " in
      *" $to "*) ;;
      *) echo "FAIL: $file ($from) includes $target ($to)" >&2; bad=1 ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find src platform kit web -name '*.cpp' -o -name '*.hpp' | sort)

# tsort names a loop of the include graph when there is one.
if ! tsort "$edges" > /dev/null 2> "$edges.loop"; then
  echo "FAIL: files that include each other:" >&2
  cat "$edges.loop" >&2
  bad=1
fi
[ "$bad" = 0 ] || exit 1
echo "layers: every include goes down or stays in its folder; no include loop"
