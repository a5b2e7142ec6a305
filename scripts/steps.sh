# Sourced by the scripts that run several steps (scripts/test.sh, .ci/run):
#   step NAME COMMAND [ARGUMENT...]   runs one step and says how long it took
#   steps_summary                     lists every step run so far with its duration
# A step that fails says so with its duration and returns the command's status.

ORVELIN_STEPS=()

duration() {
    local seconds=$1
    if ((seconds >= 60)); then
        printf '%d min %02d s' $((seconds / 60)) $((seconds % 60))
    else
        printf '%d s' "$seconds"
    fi
}

step() {
    local name=$1 start=$SECONDS status=0 outcome=""
    shift
    printf '\n=== %s (%s)\n' "$name" "$(date -u +%H:%M:%S)"
    "$@" || status=$?
    ((status == 0)) || outcome=", failed with status $status"
    local took
    took=$(duration $((SECONDS - start)))
    printf '=== %s: %s%s\n' "$name" "$took" "$outcome"
    ORVELIN_STEPS+=("$(printf '%12s  %s%s' "$took" "$name" "$outcome")")
    return "$status"
}

steps_summary() {
    ((${#ORVELIN_STEPS[@]})) || return 0
    printf '\n=== Duration of each step\n'
    printf '%s\n' "${ORVELIN_STEPS[@]}"
    printf '%12s  in all\n' "$(duration "$SECONDS")"
}
