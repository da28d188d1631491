
IF OBJECT_ID('tempdb..#TabTempUziv') IS NULL
  CREATE TABLE #TabTempUziv(Tabulka VARCHAR(255)NOT NULL ,SCOPE_IDENTITY INT NULL,Datum DATETIME NULL)
declare @IDH INT, @IDP INT, @CisOrg INT, @Ret INT, @IDAdr nvarchar(10), @KoDMeny nvarchar(3), @ISOKodZ nvarchar(3)
declare @IDZam INT, @IDKOs INT, @IDOrganizace INT, @JCbezDaniKCP numeric(19,6), @VstupCenaH Tinyint 
IF (OBJECT_ID(N'TempDB..#PomTab_ZK' ) IS NULL) 
  CREATE TABLE #PomTab_ZK (ID integer NULL) 
ELSE delete #PomTab_ZK 
declare @Chyba NVARCHAR(MAX)=N'' 
SET @IDAdr='' 
SET @Ret=0 

BEGIN TRAN 

SET @CisOrg=205 

BEGIN Try 
 SET @IDKOs = null 
END Try 
BEGIN CATCH 
 SET @Ret=4 GOTO CHYBA 
END CATCH 

SET @KoDMeny = (Select MAX(Kod) from TabKodMen where ID=2) 
IF @KoDMeny IS NULL begin SET @Chyba=N'Měna s ID 2 neexistuje.' SET @Ret=1 GOTO CHYBA end 
if @KoDMeny='CZK' SET @VstupCenaH=0 
else SET @VstupCenaH=4 
BEGIN Try 
Exec hp_InsertHlavickyOZ @IDENT=@IDH OUT,@Sklad=N'001',@DruhPohybu=9,@RadaDokladu=N'OZ1',@Mena=@KoDMeny,@CisloOrg=100 
 IF (@@ERROR<>0) begin SET @Ret=1 GOTO CHYBA end
END Try 
BEGIN CATCH 
 Set @Chyba=N'Chyba SQL číslo: '+ REPLACE(ERROR_MESSAGE(),N'|',N'') 
 SET @Ret=1 GOTO CHYBA 
END CATCH 
BEGIN Try 
SET @IDZam = NULL

Update TabDokladyZbozi set MistoUrceni=@CisOrg where ID=@IDH  

Update TabDokladyZbozi set Vstupnicena=@VstupCenaH where ID=@IDH  

Update TabDokladyZbozi set StredNaklad=N'001' where ID=@IDH  

Update TabDokladyZbozi set NavaznaObjednavka=N'O''Neil 2' where ID=@IDH  

Update TabDokladyZbozi set KontaktZam=@IDZam where ID=@IDH  

Update TabDokladyZbozi set KontaktOsoba=@IDKOs where ID=@IDH  

if exists(Select * From TabDokladyZbozi_EXT Where ID=@IDH) 
  Update TabDokladyZbozi_EXT Set  _GTIN=Case When ((_GTIN is null)OR(_GTIN=N'')) Then N'859' Else _GTIN End  
    where ID=@IDH 
else 
  INSERT INTO TabDokladyZbozi_EXT(ID,  _GTIN ) 
         VALUES(@IDH,  N'859') 

END Try 
BEGIN CATCH 
 SET @Ret=4 GOTO CHYBA 
END CATCH 

Declare  @DruhMeny nvarchar(3), @Kurz numeric(19,6), @KurzEuro numeric(19,6), @JednotkaMeny numeric(19,6), @OsvobozenaPlneni int, @CisloZakazky nvarchar(15)
SELECT @OsvobozenaPlneni=DD.OsvobozenaPlneni, @CisloZakazky=isnull(DZ.CisloZakazky,''), 
       @DruhMeny=DZ.Mena, @Kurz=DZ.Kurz, @JednotkaMeny=DZ.JednotkaMeny, @KurzEuro=DZ.KurzEuro 
  FROM TabDokladyZbozi DZ 
  INNER JOIN TabDruhDokZbo DD ON (DD.RadaDokladu=DZ.radaDokladu AND DD.DruhPohybuZbo=DZ.DruhPohybuZbo) 
  WHERE DZ.ID=@IDH 

BEGIN Try 
 IF @KoDMeny='CZK' 
  SET @JCbezDaniKCP=99.9 
 ELSE 
  SET @JCbezDaniKCP=0 
Exec hp_InsertPolozkyOZ @IDENT=@IDP OUT, @IDDoklad=@IDH, @DruhPohybu=9, @CisloOrg=@CisOrg, @IDZboSklad=11, 
                   @Mena=@DruhMeny, @Kurz=@Kurz, @JednotkaMeny=@JednotkaMeny, @KurzEuro=@KurzEuro, @SazbaSD=0, @SazbaDPH=0, @ZakazanoDPH=@OsvobozenaPlneni, 
                   @VstupniCena=0, @Mnozstvi=4, @JCbezDaniKC=@JCbezDaniKCP, @VstupniCenaProPrepocet=0 
 IF (@@ERROR<>0) begin SET @Ret=2 GOTO CHYBA end 
END Try 
BEGIN CATCH 
 Set @Chyba=N'Chyba SQL číslo: '+ REPLACE(ERROR_MESSAGE(),N'|',N'') 
 SET @Ret=2 GOTO CHYBA 
END CATCH 
INSERT INTO #PomTab_ZK(ID)VALUES(@IDP) 
BEGIN Try 
 IF @KoDMeny='CZK' 
  UPDATE TabPohybyZbozi SET SlevaZboKmen=0, NastaveniSlev=4689  WHERE ID=@IDP
 ELSE 
  UPDATE TabPohybyZbozi SET SlevaZboKmen=0, NastaveniSlev=4689, VstupniCena=4, JCbezDaniVal=99.9  WHERE ID=@IDP
END Try 
BEGIN CATCH 
 SET @Ret=6 GOTO CHYBA 
END CATCH 

BEGIN Try 
 IF @KoDMeny='CZK' 
  SET @JCbezDaniKCP=1000 
 ELSE 
  SET @JCbezDaniKCP=0 
Exec hp_InsertPolozkyOZ @IDENT=@IDP OUT, @IDDoklad=@IDH, @DruhPohybu=9, @CisloOrg=@CisOrg, @IDZboSklad=12, 
                   @Mena=@DruhMeny, @Kurz=@Kurz, @JednotkaMeny=@JednotkaMeny, @KurzEuro=@KurzEuro, @SazbaSD=0, @SazbaDPH=0, @ZakazanoDPH=@OsvobozenaPlneni, 
                   @VstupniCena=0, @Mnozstvi=1.5, @JCbezDaniKC=@JCbezDaniKCP, @VstupniCenaProPrepocet=0 
 IF (@@ERROR<>0) begin SET @Ret=2 GOTO CHYBA end 
END Try 
BEGIN CATCH 
 Set @Chyba=N'Chyba SQL číslo: '+ REPLACE(ERROR_MESSAGE(),N'|',N'') 
 SET @Ret=2 GOTO CHYBA 
END CATCH 
INSERT INTO #PomTab_ZK(ID)VALUES(@IDP) 
BEGIN Try 
 IF @KoDMeny='CZK' 
  UPDATE TabPohybyZbozi SET SlevaZboKmen=33.3, NastaveniSlev=4689  WHERE ID=@IDP
 ELSE 
  UPDATE TabPohybyZbozi SET SlevaZboKmen=33.3, NastaveniSlev=4689, VstupniCena=4, JCbezDaniVal=1000  WHERE ID=@IDP
END Try 
BEGIN CATCH 
 SET @Ret=6 GOTO CHYBA 
END CATCH 

BEGIN Try 
Exec hp_VypCenOZPolozek_IDDokladu @IDDoklad=@IDH, @AktualizaceSlev=1  
 IF (@@ERROR<>0) begin SET @Ret=3 GOTO CHYBA end
END Try 
BEGIN CATCH 
 SET @Ret=3 GOTO CHYBA 
END CATCH 
IF @Ret > 0 ROLLBACK TRAN 
IF (OBJECT_ID(N'TempDB..#PomTab_ZK' ) IS NOT NULL) DROP TABLE #PomTab_ZK 
Select @Ret, @IDH, @CisloZakazky, @IDAdr 
RETURN 
CHYBA:
  if @Ret > 0 
    begin 
      Select @Ret, @Chyba 
      IF @@TRANCOUNT > 0 ROLLBACK TRAN 
      IF (OBJECT_ID(N'TempDB..#PomTab_ZK' ) IS NOT NULL) DROP TABLE #PomTab_ZK 
    end 
