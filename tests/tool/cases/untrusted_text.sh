# Texts from the services file, the CPLD, the dynamic port file and the
# command line reach the terminal without their control characters: each
# shows as '?'. The transcript passes through cat -v, so a raw escape the
# tool let through would show as ^[ instead.
cp -r "$EXAMPLES/single-chassis" "$TMP/esc"
S="--sim $TMP/esc"
conf="$TMP/esc/usr/orvex/conf/global.service.conf"
printf 'ev\033]0;title\007il__ripc ripc 7901 : OPROC_IPCD fixed rp : : :\n' >> "$conf"
printf 'zz__lipc lipc a\033[31mred : OPROC_IPCD fixed rp : : :\n' >> "$conf"
printf 'x\033[2J__lipc ripc 7902 : OPROC_IPCD fixed rp : : :\n' >> "$conf"
printf 'DU\033]0;X\007M' > "$TMP/esc/sys/bus/platform/devices/cpld/board_subtype"
bad=$(printf 'a\033[2Jb')
show() { run "$@" | cat -v; }
# Only the lines of the new entries, of long listings.
new_entries() { grep -a -e '^\$' -e '^\[exit' -e ev -e zz -e 'x^\[' -e 'x?'; }
show $S services R0 | new_entries
show $S sid zz lipc R0
show $S where
show $S check-services | new_entries
show $S dynports record "$bad" 5
show $S sid "$bad" ripc
show $S slot "$bad"
