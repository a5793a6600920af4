add_fuzz_target(fuzz_kept 64 launch)
add_fuzz_target(fuzz_undocumented 64 launch)
add_fuzz_target(fuzz_only_later 64 launch)
