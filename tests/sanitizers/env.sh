# Run-time options for a build with SQUELM_SANITIZE=ON (build-asan/), sourced by
# scripts/test.sh --sanitize; source it by hand to run one sanitized binary the same way.
# Every report stops the process with status 23, a status no test expects; the programs a test
# starts report into files that fail that test (tests/support/sanitizer_reports.cpp).
# Allocation stacks keep the fast unwinder: the exact one deadlocks inside the Vulkan driver.
# print_suppressions=0 keeps the list of suppressions used out of the report files.
sanitizers_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="exitcode=23:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$sanitizers_dir/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=23"
unset sanitizers_dir
