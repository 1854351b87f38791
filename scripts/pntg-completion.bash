# Bash completion of pntg: commands, then each command's options as its own
# --help names them, the values of options that take one of a fixed set
# (methods, formats, containers) as the tool lists them, and else files.
_pntg() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} tool=${COMP_WORDS[0]}
  local i command=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --module) ((i++)) ;;
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  if [[ -z $command ]]; then
    if [[ $prev == --module ]]; then
      COMPREPLY=($(compgen -f -- "$cur"))
      return
    fi
    local commands
    commands=$("$tool" --help 2>/dev/null | awk '/^commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } /^$/ { on = 0 }')
    COMPREPLY=($(compgen -W "$commands --module --help --version" -- "$cur"))
    return
  fi
  if [[ $prev == --* && $cur != -* ]]; then
    local values
    values=$("$tool" "$command" --complete-values "$prev" 2>/dev/null)
    if [[ -n $values ]]; then
      COMPREPLY=($(compgen -W "$values" -- "$cur"))
      return
    fi
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$("$tool" "$command" --help 2>/dev/null | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -o bashdefault -F _pntg pntg
