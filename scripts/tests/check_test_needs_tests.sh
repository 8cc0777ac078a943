#!/usr/bin/env bash
# scripts/check_test_needs.py on a small apt repository of made-up packages that this test makes
# (a file: repository: apt-get update reads it offline and as any user): a need whose package only
# a Recommends brings fails, naming it (the set-up installs with --no-install-recommends); one that
# Depends or Pre-Depends bring passes; lists apt keeps compressed are lists; with no lists at all
# the check is skipped (status 77), saying why. APT_CONFIG points apt at the test's own sources,
# lists, status and cache; a dpkg-query stand-in on PATH says which package owns each file.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if ! command -v apt-get >/dev/null; then
  echo "skipped: there is no apt-get on this machine"
  exit 77
fi
source "$ROOT/scripts/tests/script_test.sh"
start_cases check-needs

# The repository: the set-up's package, and what it Depends on, Pre-Depends on and Recommends.
mkdir -p "$work/repo"
package() {
  local name="$1"
  shift
  printf 'Package: %s\nVersion: 1.0\nArchitecture: all\n' "$name"
  if (($#)); then printf '%s\n' "$@"; fi
  printf 'Filename: ./%s_1.0_all.deb\nSize: 1000\nDescription: made up for the needs check test\n\n' "$name"
}
{
  package tarvofake-main "Pre-Depends: tarvofake-pre" "Depends: tarvofake-dep" "Recommends: tarvofake-rec"
  package tarvofake-pre
  package tarvofake-dep
  package tarvofake-rec
} >"$work/repo/Packages"
mkdir -p "$work/etc/apt.conf.d" "$work/etc/sources.list.d" "$work/etc/preferences.d" "$work/state/lists/partial" \
  "$work/cache" "$work/state/empty"
echo "deb [trusted=yes] file:$work/repo ./" >"$work/etc/sources.list"
: >"$work/status"
# apt's own folders all the test's, and the download run as this user (as root, apt's _apt user
# cannot reach the test's folder). The lists' folder is named relative to Dir::State, as apt's
# own default is: apt-config resolves it only when asked for a folder.
cat >"$work/apt.conf" <<EOF
Dir::Etc "$work/etc";
Dir::State "$work/state/";
Dir::State::Lists "lists/";
Dir::State::status "$work/status";
Dir::Cache "$work/cache";
Debug::NoLocking "true";
Acquire::Languages "none";
APT::Sandbox::User "$(id -un)";
EOF
export APT_CONFIG="$work/apt.conf"
if ! apt-get update >"$work/update.out" 2>&1 || ! compgen -G "$work/state/lists/*_Packages" >/dev/null; then
  fail "apt-get update of the test's repository left no Packages file in $work/state/lists: $(cat "$work/update.out")"
fi

# The set-up installs tarvofake-main; each need is a file the test makes, owned by its package.
printf '#!/usr/bin/env bash\necho tarvofake-main\n' >"$work/setup.sh"
mkdir -p "$work/files" "$work/bin"
for p in main pre dep rec; do
  : >"$work/files/$p"
  echo "$work/files/$p tarvofake-$p" >>"$work/owners"
done
cat >"$work/bin/dpkg-query" <<STUB
#!/usr/bin/env bash
[[ "\$1" == -S ]] || { echo "dpkg-query stand-in: only -S" >&2; exit 2; }
while read -r path package; do
  if [[ "\$path" == "\$2" ]]; then echo "\$package: \$path"; exit 0; fi
done <"$work/owners"
echo "dpkg-query: no path found matching pattern \$2" >&2
exit 1
STUB
chmod +x "$work/bin/dpkg-query"

# The folder APT_CONFIG names as the system's lists (one in $work/state).
system_lists() {
  sed -i "s|^Dir::State::Lists .*|Dir::State::Lists \"$1/\";|" "$APT_CONFIG"
}
# check <needs line> [check's options]: runs the check on a needs file of that one line.
check() {
  echo "$1" >"$work/needs.txt"
  shift
  PATH="$work/bin:$PATH" /usr/bin/python3 "$ROOT/scripts/check_test_needs.py" --needs "$work/needs.txt" \
    --setup "$work/setup.sh" "$@" >"$work/out" 2>&1
}

# The system's lists (APT_CONFIG's) there; --lists, an empty folder, is not used then. And the
# system's lists gone, --lists names a folder with the list only compressed, as apt keeps it where
# Acquire::GzipIndexes is set (.gz, or .lz4 as Debian's container images keep them). Fields: the
# lists, the need, the expected status and message.
if ! command -v lz4 >/dev/null; then
  fail "lz4 is not found in PATH (is lz4 installed? scripts/setup.sh installs it)"
fi
mkdir -p "$work/gz-lists" "$work/lz4-lists"
for f in "$work/state/lists"/*_Packages; do
  gzip -c "$f" >"$work/gz-lists/${f##*/}.gz"
  lz4 -q -c "$f" >"$work/lz4-lists/${f##*/}.lz4"
done
f="$work/files"
cases=(
  "system|file $f/dep tarvofake-dep|0|check_test_needs: the set-up's 1 packages (3 with their dependencies) bring all 1 needs of $work/needs.txt"
  "system|file $f/pre tarvofake-pre|0|check_test_needs: the set-up's 1 packages (3 with their dependencies) bring all 1 needs of $work/needs.txt"
  "system|file $f/main tarvofake-main|0|check_test_needs: the set-up's 1 packages (3 with their dependencies) bring all 1 needs of $work/needs.txt"
  "system|file $f/rec tarvofake-rec|1|check_test_needs: file $f/rec: its package tarvofake-rec is neither in what scripts/setup.sh installs nor among their dependencies (add it to scripts/packages.d/tests.txt)"
  "system|file $f/dep tarvofake-main|1|check_test_needs: file $f/dep: on this machine $f/dep comes from tarvofake-dep, not tarvofake-main"
  "gz|file $f/dep tarvofake-dep|0|check_test_needs: the set-up's 1 packages (3 with their dependencies) bring all 1 needs of $work/needs.txt"
  "gz|file $f/rec tarvofake-rec|1|check_test_needs: file $f/rec: its package tarvofake-rec is neither in what scripts/setup.sh installs nor among their dependencies (add it to scripts/packages.d/tests.txt)"
  "lz4|file $f/dep tarvofake-dep|0|check_test_needs: the set-up's 1 packages (3 with their dependencies) bring all 1 needs of $work/needs.txt"
  "lz4|file $f/rec tarvofake-rec|1|check_test_needs: file $f/rec: its package tarvofake-rec is neither in what scripts/setup.sh installs nor among their dependencies (add it to scripts/packages.d/tests.txt)"
)
for c in "${cases[@]}"; do
  IFS='|' read -r lists need want_status want <<<"$c"
  if [[ $lists == system ]]; then
    check "$need" --lists "$work/state/empty"
    status=$?
  else
    system_lists empty
    check "$need" --lists "$work/$lists-lists"
    status=$?
    system_lists lists
  fi
  ((status == want_status)) || fail "$lists lists, need \"$need\": the check ended with status $status, not $want_status:
$(cat "$work/out")"
  grep -qxF "$want" "$work/out" || fail "$lists lists, need \"$need\": the check did not print
$want
but:
$(cat "$work/out")"
done

# Case: the lists are there but do not hold a package the set-up installs: that is a failure,
# not a reason to skip.
printf '#!/usr/bin/env bash\necho tarvofake-main tarvofake-absent\n' >"$work/setup-absent.sh"
PATH="$work/bin:$PATH" /usr/bin/python3 "$ROOT/scripts/check_test_needs.py" --needs "$work/needs.txt" \
  --setup "$work/setup-absent.sh" >"$work/out" 2>&1
status=$?
((status == 1)) || fail "the set-up installing a package the lists lack: the check ended with status $status, not 1:
$(cat "$work/out")"
grep -qF "check_test_needs: apt-get cannot resolve the set-up's packages" "$work/out" ||
  fail "the set-up installing a package the lists lack: the check did not say apt cannot resolve them, but:
$(cat "$work/out")"

# Cases: no lists at all, neither the system's nor (where given) the set-up's: skipped, saying why
# (with the set-up's note of why it could not fetch them, where it left one).
system_lists empty
mkdir -p "$work/not-fetched"
echo "offline? apt-get update: W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure resolving 'deb.debian.org'" \
  >"$work/not-fetched/not-fetched"
for c in "--lists $work/absent|neither in $work/state/empty/ nor in $work/absent," \
  "--lists $work/not-fetched|neither in $work/state/empty/ nor in $work/not-fetched, where scripts/setup.sh could not fetch them: $(cat "$work/not-fetched/not-fetched"))" \
  "|not in $work/state/empty/;"; do
  IFS='|' read -r options where <<<"$c"
  # shellcheck disable=SC2086 # the options are words
  check "file $f/dep tarvofake-dep" $options
  status=$?
  want="check_test_needs: skipped: apt has no package lists to resolve the set-up's packages with ($where"
  ((status == 77)) || fail "no lists (${options:-no --lists}): the check ended with status $status, not 77 (skipped):
$(cat "$work/out")"
  grep -qF "$want" "$work/out" || fail "no lists (${options:-no --lists}): the check did not say why it was skipped
($want ...), but:
$(cat "$work/out")"
done

end_of_cases check_test_needs.py
