-- Objects of the demo installation, wired to the simulated meters of meters.scn.
-- Type: 1 Дравел, 2 КМ-5, 3 ТЭМ-106. Protocol 0: RS-CAN (the request comes back
-- ahead of the answer), 1: plain line. IpProtocol 0: UDP.
-- ТСистема names a heat-system type of the catalogue create-db writes: Отопление, ГВС.
INSERT INTO "Список_счетчиков"
  ("Улица", "Дом", "Комментарий", "Number", "Nk", "Type", "ТСистема", "Абонент", "Группа",
   "ComPort", "Protocol", "IPadr", "TcpPort", "IpProtocol", "ZUNETadr", "Modem", "ArhivRate",
   "Координата X", "Координата Y", "Telephon")
VALUES
  ('Садовая', '12', 'котельная', 11111111, '0', 1, (SELECT "Код" FROM "КодыСистем" WHERE "Кодсистемы" = 'Отопление'), 'ЖЭУ-3', 'Центр', 7, 0, '', 0, 0, 0, 0, 0, 250, 185, ''),
  ('Садовая', '12', 'котельная', 11111111, '1', 1, (SELECT "Код" FROM "КодыСистем" WHERE "Кодсистемы" = 'ГВС'), 'ЖЭУ-3', 'Центр', 7, 0, '', 0, 0, 0, 0, 0, 250, 185, ''),
  ('Лесная', '5', 'школа', 22222222, '0', 1, (SELECT "Код" FROM "КодыСистем" WHERE "Кодсистемы" = 'Отопление'), 'Школа 4', 'Север', 0, 0, '127.0.0.2', 4001, 0, 9000001, 0, 0, 415, 350, ''),
  ('Мира', '21', 'поликлиника', 33333333, '0', 2, (SELECT "Код" FROM "КодыСистем" WHERE "Кодсистемы" = 'Отопление'), 'Поликлиника', 'Центр', 8, 1, '', 0, 0, 0, 0, 0, 800, 515, ''),
  ('Заречная', '3', 'детский сад', 106, '0', 3, (SELECT "Код" FROM "КодыСистем" WHERE "Кодсистемы" = 'ГВС'), 'Детсад 7', 'Юг', 9, 1, '', 0, 0, 0, 0, 0, 1015, 650, '');
INSERT INTO "Сост_сч" ("код_сч", "ошибки") SELECT "Код_сч", 1 FROM "Список_счетчиков";
-- The simulated Dravels answer with scheme code 18 (M[2з], a closed two-flow scheme that
-- counts heat and one of the codes a poll takes the formula answer with), the KM-5
-- with its scheme 0, code 32 (M[1о]); both are rows of the catalogue create-db writes,
-- spelled as the statements and the HTML protocol compare them. The catalogue rows give
-- the channel counts, so the exchange program writes the measuring heads of every
-- channel and the scheme page draws them, and the statements have their heat columns.
INSERT INTO "Счетчики" ("код_счетчика", "индекс")
  SELECT "Код_сч", (SELECT "индекс" FROM "КодыСхем" WHERE "Цифровое" = 18) FROM "Список_счетчиков";
-- The names of the archive events the meters record (the event table and the event
-- chart show them) are the ones create-db writes.
