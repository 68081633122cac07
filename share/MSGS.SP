; MSGS.SP - los mensajes en espa¤ol de VOKPC (Spanish).
;
; A line that begins with a double quote is a message; messages are
; numbered from 0 in the order they appear. The text ends at the last
; double quote of the line. Every other line is a remark like this one.
; Escapes: \n line feed, \r carriage return, \0 and octal digits for any
; byte (\0315 is the double line, \0376 brackets a setting choice); an
; octal escape takes every octal digit that follows it.
; At most 126 characters of a line are read. Code page 437.
;
; Mark-up on the screen: [..] and |..| highlight what they enclose (the
; bars are not shown), ^ and a letter switch the colour, ~ shows an arrow.
; The fourth delimiter is the apostrophe under country code 0 or 44,
; byte 174 under other country codes and byte 253 with the Italian file:
; these texts use none of the three. Code page 437 has no capital A, I, O
; or U with an accent, so no text starts with one.
; Placeholders (%s %d %ld) must stay in number, type and order.
;
; Keys are named as on a Spanish keyboard: Insert, Supr, Inicio, Fin,
; ReP g, AvP g, Intro, Espacio, May£s; Esc keeps its name.
; Yes and no are S and N.

; ---- 0 - 3: hot keys, retry formats, yes and no --------------------------
; Alt + letter i starts hot-key action i: Abrir, Fichas (records menu),
; Imprimir, Organizador (link menu), ficHeros (card files menu),
; Transferencia, Guardar, coPia de seguridad (back up), s¢lo nombres y
; tEl‚fonos, actUalizar (send cards), claVe, llamaDas autom ticas,
; Configuraci¢n, X (send), Restaurar, Modelo (template), Lista (must stay
; L), Nueva ficha (insert), Borrar ficha (delete), K (dial-out), Salir,
; Z (erase the organizer).
"AFIOHTGPEUVDCXRMLNBKSZ"
; Printed with the error text before the question whether to try again.
"\r\n%s\r\n¨Reintentar? (S/N) "
; Printed with the error text of a dial-out.
"\r\n%s\r\n"
; The yes (retry) and no (cancel) letters of every question.
"SN"

; ---- 4 - 9: serial line status (filled into message 38) -------------------
"sin respuesta (tiempo agotado)"
"error de trama"
"error de paridad"
"desbordamiento: se perdi¢ un byte"
"byte inesperado en espera"
; 9: not used
""

; ---- 10 - 27: DOS critical errors 0 to 17 ----------------------------------
"Disco protegido contra escritura"
"Unidad desconocida"
"La unidad no est  preparada"
"Orden desconocida"
; 14 (DOS error 4, data error) is also shown for a wrong password.
"Comprobaci¢n fallida: datos err¢neos"
"Longitud de petici¢n incorrecta"
"Error de b£squeda"
"Formato de disco desconocido"
"Sector no encontrado"
"Impresora sin papel"
"Fallo de escritura"
"Fallo de lectura"
"Fallo general"
"Infracci¢n de uso compartido"
"Infracci¢n de bloqueo"
"Disco equivocado en la unidad"
"No queda ning£n bloque de control de archivo"
"B£fer de uso compartido lleno"

; ---- 28 - 34: where the critical error happened (drive 0 to 5, 6 or more) --
"en la unidad A:"
"en la unidad B:"
"en la unidad C:"
"en la unidad D:"
"en la unidad E:"
"en la unidad F:"
"en otra unidad o dispositivo"

; ---- 35 - 37: screen toolkit -----------------------------------------------
; 35: a text whose second character is a digit and that holds this text is
; a numbered text: its first highlight shows in red, as in "1) |Open| ...".
") "
; 36, 37: the prompt below every menu; the first bracketed item is only
; shown, the second ([Esc]) is a click zone for Esc.
" Elija por la |letra| o la [tecla de funci¢n]     Volver: [Esc] "
" Elija por la |letra| o la [tecla de funci¢n] "

; ---- 38 - 48: the serial link ----------------------------------------------
; 38: the result word and the status text of message 4 to 8.
"Error de l¡nea %04X: %s"
"Buscando el organizador en la l¡nea serie"
"Probando %ld bit/s"
"A£n sin respuesta: enviando el registro de activaci¢n"
"Conectado a %ld bit/s"
; 43, 44: a command as shown and logged: what it is, then its text.
"%s: %s"
"%s de nuevo: %s"
; 45: the answer byte, the answer name, the line status text.
"Respuesta $%02X%s%s"
"Rechazado por el organizador, tambi‚n al reenviarlo"
"Error de l¡nea al enviar: %s"
"Ficha no aceptada: respuesta $%02X%s%s"
; 49, 50: not used
""
""

; ---- 51 - 55: start-up and the title row -----------------------------------
; 51: printed when memory runs short, with the program title or a block name.
"\r\nNo hay memoria suficiente para %s.\r\n"
"VOKPC - Enlace PDA"
; 53: help indicator at the right of the title row (must keep 3 hidden bytes).
"|F1|^G Ayuda"
; 54: exit item of the main menu: a click gives the letter after [, which
; quits (letter 7 of message 354); 55: exit item of every other screen.
"[S]alir"
"[Esc] Volver"

; ---- 56 - 61: link log words, idle screen, message box ---------------------
"Orden"
"Versi¢n"
"El organizador remoto acept¢ la conexi¢n"
"Fall¢ la transferencia remota"
; 60: the start time asked for, the time now.
"Inicio a las %s, ahora son las %s. Esc cancela."
; 61: key bar of a message box; [Space] is its click zone.
" Pulse [Espacio] para continuar "

; ---- 62 - 71: file lists and the status line -------------------------------
"Archivos: %s"
; 63: the status line keeps the part before %s and adds the folder.
"Carpeta:  %s"
; 64: key bar of a file list on the bottom frame: Up, Down, Enter, Space.
"!\0315\0315\0315 [Arriba] [Abajo] elegir \0315\0315 [Intro] tomar \0315\0315 [Espacio] \0315\0315\0315"
"|%d| de %d fichas marcadas"
"%d ficha"
"%d fichas"
"Ninguna ficha"
"Archivo [%s]"
"Fichas sin guardar en archivo"
"Ning£n archivo abierto"

; ---- 72 - 84: opening and merging card files -------------------------------
"Fusionar un archivo de fichas"
"Abrir un archivo de fichas"
"Nombre del archivo:"
"No se puede abrir el archivo [%s]"
"¨Crear un archivo nuevo con este nombre? (S/N) "
"Cargando fichas"
"del archivo [%s]"
"Ficha %d"
"No es un archivo de fichas, o el archivo est  da¤ado"
; 81, 82: cards read, the path in brackets.
"%d ficha le¡da de %s"
"%d fichas le¡das de %s"
; 83, 84: cards added, bytes now in use.
"%d ficha a¤adida, %ld bytes en uso"
"%d fichas a¤adidas, %ld bytes en uso"

; ---- 85 - 96: saving -------------------------------------------------------
; 85 is answered with the two letters of 86: Marcadas or Todas.
"¨Guardar s¢lo las fichas marcadas, o todas? (M/T) "
"MT"
"No hay nada que guardar"
"Guardar las fichas"
"Guardar las fichas marcadas"
"Aqu¡ a£n no hay archivos de este tipo"
"Guardar como:"
"El archivo [%s] ya existe."
"¨Reemplazarlo? (S/N) "
"Guardando las fichas ..."
; 95, 96: cards written, the path in brackets.
"%d ficha escrita en %s"
"%d fichas escritas en %s"

; ---- 97 - 116: deleting, renaming, the data folder -------------------------
"Borrar un archivo de fichas"
"No hay archivos de fichas en esta carpeta"
"Archivo que borrar:"
"Es el £ltimo archivo usado con el organizador."
; 101 also asks before the organiser is erased.
"¨Est  seguro? (S/N) "
; 102, 103, 108 - 110: the paths come in brackets.
"%s borrado; se guarda una copia .BAK"
"%s no existe"
"Renombrar un archivo de fichas"
"No hay archivos de fichas en esta carpeta"
"Archivo que renombrar:"
"Nombre nuevo:"
"%s renombrado como %s"
"%s ya existe: no se renombra nada"
"%s no existe: no se renombra nada"
"Cambiar la carpeta de datos"
"Carpeta de datos:"
"La carpeta [%s] est  vac¡a o no existe"
; 114: drive, folder.
"La carpeta de datos es ahora [%s%s]"
; 115: the kind of file (message 385 or 386).
"No hay archivos%s en esta carpeta"
"Archivos de fichas"

; ---- 117 - 126: the card files menu ----------------------------------------
"|N|uevo archivo: escriba su primera ficha"
"|A|brir un archivo de fichas"
"|F|usionar un archivo con estas fichas"
"|G|uardar las fichas"
"|B|orrar un archivo de fichas"
"|R|enombrar un archivo de fichas"
"|C|ambiar la carpeta de datos"
; Letters in the order the items are shown: with cards (the fourth is
; delete, also the Del key), with the first-card item, without cards.
"AFGBRCT"
"NACT"
"ABRCT"

; ---- 127 - 133: the card list ----------------------------------------------
"Lista de fichas: abra antes un archivo"
"Lista de fichas"
; 129: key bar; its six bracketed items are click zones.
" [Arriba] [Abajo]  [Insert] nueva  [Supr] borrar  [A-Z] ¡ndice  [Intro] ver "
; 130 - 132: hints behind a card found by typing; %s is what was typed.
" [%s llamar] "
" [P] "
" [%s...] "
"Ninguna ficha con ese nombre"

; ---- 134 - 157: the card viewer and editor ---------------------------------
"Ficha %d"
"Nombre"
"Direcci¢n"
"Etiquetas"
"N£mero 1"
"N£mero 2"
"N£mero 3"
" [P]"
; 142: card number, state marker.
"Ficha %d%s"
"¨Guardar el modelo? (S/N) "
"¨Guardar los cambios de esta ficha? (S/N) "
"Borrar fichas"
"Nueva ficha"
"Ver y cambiar fichas"
"Modelo para fichas nuevas"
"Borrar fichas: abra antes un archivo"
"Ver fichas: abra antes un archivo"
"Buscar la ficha:"
; 152: key bar with three click zones; %s is message 153 or 154.
" [Ctrl+Intro] guardar  [AvP g] siguiente  [ReP g] atr s  %s"
"May£s+letras busca"
"Esc sale"
"¨Borrar esta ficha? (S/N) "
" [AvP g] ficha siguiente  [ReP g] ficha anterior  # recupera la £ltima "
"Una ficha necesita un nombre (primera l¡nea) y un n£mero"

; ---- 158 - 176: printing ---------------------------------------------------
"Imprimir etiquetas de direcci¢n"
"Imprimir una lista"
"Imprimir fichas completas"
"Imprimir una tabla"
"Imprimir: abra antes un archivo"
"Imprimir las fichas"
"Imprimir las fichas marcadas"
"|E|tiquetas de direcci¢n"
"|L|ista, una l¡nea por ficha"
"|F|ichas completas"
"|T|abla con letras de ¡ndice"
"ELFT"
"S¢lo se imprimen las fichas marcadas"
"Etiqueta: 1 a 8 (de 6 a 27 l¡neas) o l¡neas por etiqueta:"
"Imprimir en archivo (vac¡o: impresora; .TAB: tabuladores):"
; 173: an output file name holding this text gets tabs between the columns.
".TAB"
"Imprimiendo en el archivo [%s]"
"Prepare la impresora y pulse una tecla (Esc detiene)"
"Imprimiendo ... Esc hace una pausa"

; ---- 177 - 202: sending cards to the organiser -----------------------------
; 177: the command or operation that found no organiser.
"Sin respuesta del organizador (%s)"
; 178, 205: the bar keeps the password out of the screen and the log.
"Contrase¤a|"
"El organizador pide una contrase¤a de fichas desconocida aqu¡"
"Borrar ficha"
"Borrando la ficha %d en el organizador"
"Borrando fichas"
"Memoria libre"
"Memoria libre en el organizador: %ld bytes"
"La memoria del organizador est  llena"
"Enviando todas las fichas al organizador"
"Enviando las fichas cambiadas al organizador"
"Borrando las copias antiguas de las fichas cambiadas"
; 189: not used
""
"Transferencia de fichas"
; 191, 199: the card numbers follow in the log.
"Fichas enviadas:"
"Enviando la ficha %d"
"La memoria del organizador est  llena: transferencia detenida"
"La transferencia se detuvo en la ficha %d"
"%d ficha enviada"
"%d fichas enviadas"
"%d ficha cambiada enviada"
"%d fichas cambiadas enviadas"
"Fichas borradas:"
"Borrando la ficha %d"
"%d ficha borrada en el organizador"
"%d fichas borradas en el organizador"

; ---- 203 - 218: restoring and backing up the organiser ---------------------
"Restaurando el organizador"
"El organizador rechaz¢ la restauraci¢n"
"Contrase¤a de seguridad|"
"El organizador rechaz¢ la contrase¤a de seguridad"
"Enviando las fichas de la copia (P)"
"Restaurando la ficha %d"
"La memoria del organizador est  llena: restauraci¢n detenida"
"La restauraci¢n se detuvo en la ficha %d"
"%d ficha restaurada"
"%d fichas restauradas"
"Copia de seguridad del organizador"
"El organizador rechaz¢ la copia de seguridad"
"El organizador rechaz¢ la contrase¤a de seguridad"
"Recibiendo la ficha %d"
"%d fichas recibidas"
; 218: cards added, cards rejected.
"%d fichas nuevas a¤adidas, %d rechazadas"

; ---- 219 - 243: dial-out and remote organisers -----------------------------
"Borrando la ficha %d en el organizador remoto"
"Borrado remoto"
"Enviar ficha"
"Enviando la ficha %d al organizador remoto"
"Env¡o remoto"
"%d ficha pasada"
"%d fichas pasadas"
"%d ficha borrada en el organizador remoto"
"%d fichas borradas en el organizador remoto"
"Borrando las copias antiguas en el organizador remoto"
"Borrado remoto de la ficha %d"
"Fall¢ la actualizaci¢n remota"
"Env¡o remoto de la ficha %d"
"Enviando la ficha %d"
"No se pasaron todas las fichas: vea el registro (F10)"
"Una operaci¢n remota anterior a£n espera su respuesta"
"El organizador rechaz¢ la orden de marcar"
"El organizador no puede marcar"
"N£mero de tel‚fono"
"El organizador rechaz¢ el n£mero de tel‚fono"
; 239: the number dialled, seconds since dialling.
"Marcando %s ... %d segundos"
"Conectado con %s"
"El organizador est  pasando las fichas"
"Mensaje de texto"
"Mensaje enviado: %s"

; ---- 244 - 253: passwords --------------------------------------------------
"Contrase¤a de seguridad"
"Contrase¤a de fichas"
; 246: the password the organiser uses while none is set.
"No hay contrase¤a; el organizador usa %s"
"Nueva contrase¤a de seguridad:"
"Nueva contrase¤a de fichas:"
"Contrase¤a de seguridad:"
"Contrase¤a de fichas:"
; 251: spare, worded for a wrong password; 252, 253: not used
"Contrase¤a incorrecta"
""
""

; ---- 254 - 258: serial port test -------------------------------------------
"Prueba del puerto serie"
"Puerto en uso: %d  (0 = COM1, 1 = COM2, 2 = COM3, 3 = COM4)"
"Puerto que probar (0 a 3):"
"El organizador no responde en este puerto"
"El organizador responde en el puerto %d"

; ---- 259 - 286: dial-out dialogues and transfer questions ------------------
"N£mero de tel‚fono o nombre de ficha:"
"Ninguna ficha con ese nombre"
"Mensaje de texto a un organizador remoto"
"Mensaje:"
"No se pudo enviar el mensaje"
"Hay fichas cambiadas que a£n no est n en el organizador."
"¨Enviarlas ahora? (S/N) "
"Pasar las fichas a un organizador remoto"
"No se pudieron pasar las fichas"
"Llamadas desde una lista"
"Llamadas: abra antes un archivo"
"Lista de llamadas (archivo):"
"No hay archivos de fichas en esta carpeta"
"La lista de llamadas [%s] no existe"
"Ninguna ficha tiene un n£mero cuya etiqueta contenga &"
"Mensaje (puede quedar vac¡o):"
"Inicio a las (hh:mm/dd-mm-aa):"
"Llamadas detenidas por el usuario"
"%d error"
"%d errores"
; 279: the error count text of 277 or 278 (empty without errors).
"Llamadas terminadas. %s"
"Enviar fichas: abra antes un archivo"
"El organizador no tiene este archivo de fichas."
"¨Enviarle antes todas las fichas? (S/N) "
"Todas las fichas vienen de una copia (P)."
"¨Enviarlas todas como fichas normales? (S/N) "
"¨Desmarcar las fichas enviadas? (S/N) "
"Hay fichas marcadas. ¨Quitar las marcas y restaurar todas? (S/N) "

; ---- 287 - 292: the transfer menu ------------------------------------------
"Transferencia"
"|E|nviar las fichas al organizador"
"|P|asar las fichas a un organizador remoto"
"|L|lamar a una lista de llamadas"
"|R|estaurar el organizador desde la copia"
; letters of the items above and of message 369
"EPLRB"

; ---- 293 - 312: batch dial-out ---------------------------------------------
; 293: dial list, name on the card, number.
"%s: %s, %s"
"Llamadas desde una lista"
"Llamadas autom ticas"
"Esperando al organizador remoto: %d segundos"
"Sin respuesta del organizador remoto"
"Comienzan las llamadas desde una lista"
; 299, 300: cards sent, cards in the file, the file in brackets.
"%d de %d fichas enviadas desde %s"
"%d de %d fichas restauradas desde %s"
"Ninguna ficha llamada %s"
; 302: name, number.
"%s: marcando %s"
"Nadie a quien llamar en la lista %s"
; 304: cards sent, first and last card.
"%d fichas enviadas (fichas %d a %d)"
"Mensaje de texto"
"Mensaje: %s"
; 307, 309: what failed, the number dialled.
"%s a %s ha fallado"
"Pasando las fichas"
"%s a %s ha fallado"
"%d error"
"%d errores"
; 312: the last log line of a run, with 310 or 311 (empty without errors).
"Llamadas terminadas. %s"

; ---- 313 - 323: passwords menu, link menu, log -----------------------------
"Contrase¤as"
; 314 is answered with the two letters of 315: Seguridad or Fichas.
"¨Cambiar la contrase¤a de (S)eguridad o la de (F)ichas? (S/F) "
"SF"
"Enlace con el organizador"
"|E|nviar, pasar, restaurar o borrar fichas"
"|R|ecibir una copia del organizador en estas fichas"
"|M|ensaje de texto a un organizador remoto"
"|C|ontrase¤as"
"|P|rueba del puerto serie"
"ERMCP"
; 323: put in front of every error line of the link log.
"ERROR: "

; ---- 324 - 331: start-up, help viewer, critical errors, leaving ------------
"Velocidad no admitida: use 9600, 19200, 38400, 57600 o 115200"
; 325, 326: page indicator at the right (must keep 2 hidden bytes).
"|Espacio| = p g. siguiente"
"|P gina final|"
; 327: key bar of the text viewer on the bottom frame: Home, End, PgUp, PgDn.
"!\0315\0315 [Inicio] \0315 [Fin] \0315 [ReP g] atr s \0315 [AvP g] siguiente \0315 Esc sale \0315\0315"
; 328: error text (10 - 27), where (28 - 34).
"Error de DOS: %s %s"
"¨Reintentar? S = reintentar, N o Esc = abandonar"
"Salir de VOKPC"
"¨Guardar antes los cambios de las fichas? (S/N) "

; ---- 332 - 345: the records menu, memory block names -----------------------
"Fichas"
"|N|ueva ficha"
"|V|er y cambiar fichas"
"|B|orrar fichas"
"Ficha |m|odelo para fichas nuevas"
; the fifth letter opens the card files menu
"NVBMA"
; 338 - 344: names of the memory blocks, shown by message 51.
"la primera copia de pantalla"
"la segunda copia de pantalla"
"la zona de trabajo de las llamadas"
"los n£meros de registro"
"el ¡ndice de fichas"
"las p ginas de ayuda"
"la memoria de fichas"
"Carga detenida: el archivo est  da¤ado o la memoria de fichas llena"

; ---- 346 - 354: the main menu ----------------------------------------------
"Men£ principal"
"|F|ichas: nuevas, ver, cambiar y borrar"
"|L|ista de fichas con ¡ndice"
"|I|mprimir las fichas"
"|O|rganizador: enviar, copia de seguridad, llamar"
"|A|rchivos de fichas: abrir, fusionar, guardar, renombrar"
; 352 is also the title of the settings (without the bars).
"|C|onfiguraci¢n"
"|S|alir"
; letters of 347 - 352, 382 and 353, in that order
"FLIOACTS"

; ---- 355 - 365: settings ---------------------------------------------------
; Each choice stands between two bytes FEh (\0376). A digit 0 to 7 right
; after an octal escape would be read as one more octal digit, so it is
; written with a backslash in front: \1 stands for the digit 1 (but a 0
; needs \060, as \0 starts an escape).
; 355: COM1 COM2 AUTO COM3 COM4
"Puerto (serie)    = \0376COM1\0376 \0376COM2\0376 \0376AUTO\0376 \0376COM3\0376 \0376COM4\0376"
; 356: 9600 19200 38400 57600 115200
"Velocidad         = \03769600\0376 \0376\19200\0376 \0376\38400\0376 \0376\57600\0376 \0376\115200\0376"
"Modo de pantalla  = \0376COLOR\0376 \0376MONO\0376 \0376LCD\0376"
; 358: 7 8 9 10 20 30 (units of about 10 seconds)
"Llamada (x 10 s)  = \0376\7\0376 \03768\0376 \03769\0376 \0376\10\0376 \0376\20\0376 \0376\30\0376"
; letters of the rows: Port, Speed, Display, Wait, Remote, LPT, Outside
"PVMLRIC"
"Opciones:"
"Su elecci¢n:"
"Eso no es una de las opciones: escr¡bala como se muestra"
"Remoto            = \0376NO\0376 \0376SI\0376"
"Impresora (LPT)   = \0376LPT1\0376 \0376LPT2\0376 \0376LPT3\0376"
; 365: what follows {| is replaced by the name the outside set-up wrote.
"Configuraci¢n externa (termina VOKPC) {|ninguna|}"

; ---- 366 - 370: print formatter, erasing -----------------------------------
; 366: title given to the print formatter inside a batch line (letters only).
"VOKPC Quibron Enlace PDA"
"Encabezado (opcional):"
"N£mero para el formateador:"
; 369 is also the title of the erase screen (without the bars).
"|B|orrar el organizador"
"Se borrar n todas las fichas y la contrase¤a de fichas del organizador."

; ---- 371 - 381: the card left on an erased organiser -----------------------
; Five lines of 24, then number (32) and label (10) three times.
"QUIBRON PDA"
"BORRADO POR VOKPC."
"ENVIE UN ARCHIVO DE"
"FICHAS DESDE EL PC."
""
"."
"INICIO"
""
""
""
""

; ---- 382 - 387: hand-off item, file kinds ----------------------------------
; 382: main-menu item that parks the cards and ends with exit code 203;
; 383 is printed after it.
"|T|erminar por ahora: salir conservando las fichas"
"Las fichas quedan en VOK_$BF.DAT; inicie con /dr para recuperarlas."
; 384: card files, any file read as CSV, any file read as a text list, CSV files
"Tipo de archivo   = \0376FICHAS\0376 \0376CSV-TODO\0376 \0376LISTA\0376 \0376CSV\0376"
; 385, 386: put into message 115 right after its noun; 386 from its fifth
; character on (here nothing) also
" de fichas"
" CSV"
"archivos"
; 388: a card file, snapshot or converted file could not be written; the
; old file and its backup are kept.
"No se pudo escribir [%s]; se conserva el archivo anterior"
; 389: as 388, when the older backup or the snapshot could not be put back.
"[%s] no escrito; se conserva el archivo anterior, .BAK o .BIN cambiado"
; 390: entries past the loader's limit were not read (count, limit).
"%d entradas tras las primeras %d no le¡das; el archivo queda igual"
; 391: entries of an import that could not be read (count).
"Se han omitido %d entradas ilegibles"
; 392: printing with no printer set up: how to set one.
"No hay impresora: ponga VOKPC_PRINTER (archivo o dispositivo) o instale lp"
; 393: a start time (/t: or the dial-out prompt) that is no date and time (the text).
"Hora de inicio %s no v lida: hh:mm o hh:mm/dd-mm-aa"
; 394: the cards an interrupted dial-out run left in $MRU$.BUF were taken back (the card file).
"Fichas recuperadas de una llamada interrumpida: %s"
; 395: a command-line dial-out that needs cards names no card file.
"Llamada: indique el fichero de fichas (/f: o /sr:&NOMBRE)"
; 396: serial port held by another program: COM number, device, program, process id.
"COM%d (%s) est  en uso por %s (proceso %d)"
; 397: serial port held by a program not known: COM number, device.
"COM%d (%s) est  en uso por otro programa"
; 398: serial port not opened: COM number, device, the system reason.
"COM%d (%s) no se puede abrir: %s"
; 399: how to get the right to open serial ports: the group, twice.
"Entre en el grupo %s: sudo usermod -aG %s $USER y vuelva a iniciar la sesi¢n"
; 400: serial device gone while in use: COM number, device, the system reason.
"COM%d (%s) ha desaparecido: %s. Con‚ctelo de nuevo y vuelva a intentarlo"
