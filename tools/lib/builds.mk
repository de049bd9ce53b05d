# The four configured build folders of tools/run-tests.sh, built from one
# pool of jobs: `make -k -j N -f tools/lib/builds.mk release asan tsan fuzz`.
#
# Each folder's own make joins this make's job server, so the four share the
# N jobs instead of taking N each: while one configuration compiles the
# framework's long unity sources one by one, the others fill the idle cores,
# and no more than N compilers run at once (the machine's memory stays
# within what N jobs need).
#
# Every folder logs to build/<name>-build.log, whose last line is "built in
# N s" or "failed after N s"; the script shows the log's tail on failure.

# The ThreadSanitizer folder builds only the threading tests, the fuzzing
# folder only the fuzz target.
targets_release :=
targets_asan :=
targets_tsan := test_proc_stress test_proc_threads test_proc_lifecycle test_proc_queue test_proc_views \
                test_proc_restore test_display_threads test_editor_races
targets_fuzz := fuzz_state

.PHONY: release asan tsan fuzz
release asan tsan fuzz:
	@started=$$(date +%s); \
	if $(MAKE) --no-print-directory -C build/$@ $(targets_$@) >build/$@-build.log 2>&1; then \
	    echo "built in $$(( $$(date +%s) - started )) s" >>build/$@-build.log; \
	else \
	    echo "failed after $$(( $$(date +%s) - started )) s" >>build/$@-build.log; exit 1; \
	fi
