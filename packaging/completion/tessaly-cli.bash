# bash completion for tessaly-cli. The commands and their options are read from the program's
# own --help texts when completing, so they follow whatever the installed program offers.

# The words "  NAME  text" under the help's "commands:" heading. awk reads the whole help (no
# early exit), so the program never writes into a closed pipe.
_tessaly_cli_commands() {
  "$1" --help 2>/dev/null | awk '
    done { next }
    tolower($0) ~ /^[[:space:]]*(sub)?commands:[[:space:]]*$/ { inside = 1; next }
    inside && match($0, /^[[:space:]]+[a-z][a-z0-9-]*/) {
      word = substr($0, RSTART, RLENGTH); gsub(/[[:space:]]/, "", word)
      if (word != "help") print word
      next
    }
    inside { done = 1 }
  '
}

# Every --option named in "tessaly-cli COMMAND --help".
_tessaly_cli_options() {
  "$1" "$2" --help 2>/dev/null | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u
}

_tessaly_cli() {
  local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
  local prev=""
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  local command="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  if [ -z "$command" ]; then
    COMPREPLY=($(compgen -W "$(_tessaly_cli_commands "$program") --help" -- "$cur"))
    return 0
  fi

  case $prev in
    --record)
      COMPREPLY=($(compgen -d -- "$cur"))
      return 0 ;;
    --password-file)
      COMPREPLY=($(compgen -f -- "$cur"))
      return 0 ;;
    --user)
      COMPREPLY=($(compgen -W "admin guest" -- "$cur"))
      return 0 ;;
    --host)
      COMPREPLY=($(compgen -A hostname -- "$cur"))
      return 0 ;;
    --cmd-port | --av-port | --one-channel | --frames | --seconds)
      return 0 ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_tessaly_cli_options "$program" "$command")" -- "$cur"))
  elif [ "$command" = info ]; then
    COMPREPLY=($(compgen -f -X '!*.dvr' -- "$cur") $(compgen -d -- "$cur"))
  fi
  return 0
}
complete -o filenames -F _tessaly_cli tessaly-cli
