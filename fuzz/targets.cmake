# The libFuzzer targets, one per parser (fuzz/<name>.cc, corpus in
# fuzz/corpus/<name without _internal_fuzz or _fuzz>/).
set(ORVEX_FUZZ_TARGETS
  addr_text_fuzz
  dynamic_port_fuzz
  legacy_services_file_internal_fuzz
  pexa_fuzz
  propdir_object_fuzz
  services_file_internal_fuzz
  text_fuzz)
