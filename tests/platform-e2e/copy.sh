# COPY in the demo, to drive B: (key 1) and to drive C: (key 2): each drive
# ends up holding exactly the chosen release, named as its member, with the
# member's bytes; nothing is left in the kit directory; the drive screen
# comes back after every copy.
source "$(dirname "$0")/demo.bash"

start_demo
to_page1 C 'Which drive do you want a file copied to'

# drive key, drive folder, drive letter, release letter on page 1, member
cases=(
  "1 drive-b B M spring1"
  "2 drive-c C A prod1"
)
for row in "${cases[@]}"; do
  read -r key folder drive letter member <<<"$row"
  press "$key" "SELECT ITEM TO BE COPIED TO $drive\$"
  press "$letter" 'Which drive do you want a file copied to'
  dir=$build/demo/$folder
  [ "$(ls -A "$dir")" = "$member" ] || fail "$drive: the drive holds: $(ls -A "$dir" | tr '\n' ' ')"
  cmp -s "$dir/$member" <(unzip -p "$kit/prod.zip" "$member") || fail "$drive: $member differs from the member"
  expect_kit_unchanged "COPY $member $drive:"
done

press B '│Q│UIT  │T│O NEXT SCREEN'   # back to browse page 1
quit_demo
echo ok
